/*
 * A hover button whose label is a plain title; the accessible name is set from the title here and
 * again on every change of it.
 */
#include "ui/MenuItem.h"

#include "ui/PlainLabel.h"

MenuItem::MenuItem(const QString& title, std::function<void()> action, QWidget* parent)
    : HoverButton(new PlainLabel(title), std::move(action), parent)
    , m_title(static_cast<PlainLabel*>(label()))
{
    m_title->setObjectName(QStringLiteral("menuItem.title"));
    setAccessibleName(title);
}

QString MenuItem::title() const
{
    return m_title->text();
}

void MenuItem::setTitle(const QString& title)
{
    m_title->setText(title);
    // Kept in step with the shown title so assistive tools read the new text.
    setAccessibleName(title);
}
