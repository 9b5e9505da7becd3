/*
 * Wraps a fresh instance of the application's current style and widens the image column of menu
 * items that carry an icon, so their titles start at the inset given to the constructor. Drawing
 * and sizing both pass the item through withTitleInset(), so each item is measured with the same
 * column it is drawn with.
 */
#include "shell/StatusMenuStyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {

// Fusion leaves this much of an item beside its image column: 4 pixels before it and 3 between
// it and the title.
constexpr int besideImageColumn = 7;

} // namespace

// A new style is made by name instead of wrapping the application's own instance, because
// QProxyStyle takes ownership of its base style.
StatusMenuStyle::StatusMenuStyle(int titleInset)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
    , m_titleInset(titleInset)
{
}

QStyleOptionMenuItem StatusMenuStyle::withTitleInset(const QStyleOptionMenuItem& item) const
{
    // Example: titleInset 40 gives maxIconWidth at least 33, and with the 7 pixels beside the
    // column the title starts at 40. std::max never narrows a wider column; items without an icon
    // are left as they are.
    QStyleOptionMenuItem wider = item;
    if (!item.icon.isNull()) {
        wider.maxIconWidth = std::max(item.maxIconWidth, m_titleInset - besideImageColumn);
    }
    return wider;
}

void StatusMenuStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element == CE_MenuItem) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            const QStyleOptionMenuItem wider = withTitleInset(*item);
            QProxyStyle::drawControl(element, &wider, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QSize StatusMenuStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    // Sizing uses the widened option too, so the menu's width leaves room for the column.
    if (type == CT_MenuItem) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            const QStyleOptionMenuItem wider = withTitleInset(*item);
            return QProxyStyle::sizeFromContents(type, &wider, size, widget);
        }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}
