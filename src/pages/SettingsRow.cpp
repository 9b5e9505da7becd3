/*
 * Builds a settings row on top of HoverButton. A helper fills the button's label widget with
 * symbol, title and checkmark, and the setters keep those parts, the accessible name and the
 * accessible description in step with the row's state. The setters that compare first skip all
 * work when the value is unchanged.
 */
#include "pages/SettingsRow.h"

#include "ui/PlainLabel.h"
#include "ui/SymbolLabel.h"

#include <QHBoxLayout>

namespace {

constexpr int iconWidth = 18;
constexpr int iconHeight = 16;

// Lays out icon, title and checkmark from left to right inside the given widget and hands the
// three parts back through the reference parameters. The title takes the spare width.
void fillLabel(QWidget* label, SymbolLabel*& icon, PlainLabel*& title, SymbolLabel*& check)
{
    auto* row = new QHBoxLayout(label);
    // 1.5 above and below in the design; whole pixels here, the same height in total.
    row->setContentsMargins(0, 1, 0, 2);
    row->setSpacing(8);
    icon = new SymbolLabel(QString(), 13);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setFrame(QSize(iconWidth, iconHeight));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    title = new PlainLabel;
    title->setObjectName(QStringLiteral("title"));
    title->setTextStyle(13);
    title->setMaxLines(1);
    row->addWidget(title, 1, Qt::AlignVCenter);
    check = new SymbolLabel(QStringLiteral("checkmark"), 11, Symbols::Weight::Semibold);
    check->setObjectName(QStringLiteral("check"));
    row->addWidget(check, 0, Qt::AlignVCenter);
}

} // namespace

SettingsRow::SettingsRow(const QString& icon, const QString& title, std::optional<Ink> tint, bool checked,
    std::function<void()> action, QWidget* parent)
    : HoverButton(new QWidget, std::move(action), parent)
{
    fillLabel(label(), m_icon, m_title, m_check);
    setAccessibleName(title);
    m_icon->setSymbol(icon);
    m_title->setText(title);
    setTint(std::move(tint));
    // Inverting first gets past setChecked's early return, so the checkmark's visibility and the
    // description are set even on this first call. For example, checked false makes m_checked
    // true, then setChecked(false) hides the check.
    m_checked = !checked;
    setChecked(checked);
}

QString SettingsRow::icon() const
{
    return m_icon->symbol();
}

QString SettingsRow::title() const
{
    return m_title->text();
}

void SettingsRow::setIcon(const QString& icon)
{
    m_icon->setSymbol(icon);
}

void SettingsRow::setTitle(const QString& title)
{
    if (title == m_title->text()) {
        return;
    }
    m_title->setText(title);
    setAccessibleName(title);
}

void SettingsRow::setChecked(bool checked)
{
    if (checked == m_checked) {
        return;
    }
    m_checked = checked;
    m_check->setVisible(checked);
    // Assistive technology hears the state as part of the row's description.
    setAccessibleDescription(checked ? QStringLiteral("On") : QString());
}

void SettingsRow::setTint(std::optional<Ink> tint)
{
    m_tint = std::move(tint);
    m_icon->setInk(m_tint.value_or(Ink::secondary()));
    m_title->setInk(m_tint.value_or(Ink::primary()));
}
