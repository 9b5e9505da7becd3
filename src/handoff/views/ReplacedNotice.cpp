/*
 * Lays out the replaced-server notice as one row: the text, a Show Code button and a small close
 * button. The two callbacks are moved into the buttons; the notice keeps no state of its own.
 */
#include "handoff/views/ReplacedNotice.h"

#include "ui/PanelButton.h"
#include "ui/PlainLabel.h"
#include "ui/SymbolButton.h"

#include <QHBoxLayout>

const QString ReplacedNotice::text = QStringLiteral("New server address: update your iPhone");

ReplacedNotice::ReplacedNotice(std::function<void()> show, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("replacedNotice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 4, 14, 4);
    row->setSpacing(8);

    auto* line = new PlainLabel(text);
    line->setObjectName(QStringLiteral("replacedNotice.text"));
    line->setTextStyle(11);
    line->setInk(Ink::secondary());
    // Stretch factor 1 gives the text all spare width, so both buttons keep their own size at the
    // right end.
    row->addWidget(line, 1);

    auto* showCode = new PanelButton(
        QStringLiteral("Show Code"), PanelButton::Style::Bordered, PanelButton::Size::Small, std::move(show));
    showCode->setObjectName(QStringLiteral("replacedNotice.show"));
    row->addWidget(showCode);

    auto* close = new SymbolButton(
        QStringLiteral("xmark"), 9, Symbols::Weight::Semibold, Ink::secondary(), 18, std::move(dismiss));
    close->setObjectName(QStringLiteral("replacedNotice.dismiss"));
    // The close button shows only a symbol, so it gets a spoken name.
    close->setAccessibleName(QStringLiteral("Dismiss"));
    row->addWidget(close);
}
