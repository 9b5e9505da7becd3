/*
 * Builds one read-only status-menu row from a glyph and two plain-text labels in a horizontal box,
 * and updates them in place. Each setter compares before writing, so a periodic refresh with
 * unchanged text or glyph changes nothing. The glyph's name is kept to detect that case and to
 * count real replacements.
 */
#include "shell/StatRow.h"

#include "ui/SymbolLabel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

QLabel* plainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Markup in a value shows as written, and the row's text cannot be selected.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

} // namespace

StatRow::StatRow(QWidget* parent)
    : QWidget(parent)
    , m_icon(new SymbolLabel(QString(), 13, Symbols::Weight::Regular, this))
    , m_label(plainLabel(this))
    , m_value(plainLabel(this))
{
    setObjectName(QStringLiteral("statRow"));
    setFixedHeight(height);
    setMinimumWidth(280);
    m_icon->setObjectName(QStringLiteral("statRow.icon"));
    m_icon->setFrame(QSize(16, 16));
    m_label->setObjectName(QStringLiteral("statRow.label"));
    m_value->setObjectName(QStringLiteral("statRow.value"));
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    QPalette secondary = m_value->palette();
    secondary.setColor(QPalette::WindowText, Theme::secondary(palette()));
    m_value->setPalette(secondary);

    // The glyph's centre 23 from the leading edge, the label from 38.5, the value 15.5 inside the
    // trailing edge and at least 24 after the label.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 0, 15, 0);
    layout->setSpacing(0);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    // The gap runs from the icon's end to the label: 38 minus the 15 margin minus the 16-wide icon
    // frame gives 7.
    layout->addSpacing(labelInset - 15 - 16);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    layout->addSpacing(24);
    // The stretch pushes the value to the trailing edge, whatever the label's width.
    layout->addStretch(1);
    layout->addWidget(m_value, 0, Qt::AlignVCenter);
}

void StatRow::setLabel(const QString& text)
{
    if (m_label->text() != text) {
        m_label->setText(text);
    }
}

void StatRow::setValue(const QString& text)
{
    if (m_value->text() != text) {
        m_value->setText(text);
    }
}

void StatRow::setSymbol(const std::optional<QString>& name)
{
    // Comparing the optionals checks both presence and name, so none after none, or the same name
    // twice, returns before any redraw or count.
    if (name == m_shownSymbol) {
        return;
    }
    m_icon->setSymbol(name.value_or(QString()));
    m_shownSymbol = name;
    ++m_symbolChanges;
}

QString StatRow::label() const
{
    return m_label->text();
}

QString StatRow::value() const
{
    return m_value->text();
}
