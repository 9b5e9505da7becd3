#pragma once

#include <QProxyStyle>

class QStyleOptionMenuItem;

// The status menu's look: the application's (Fusion), except that an item with an image has its
// title start where the statistics rows have their labels, as the rows stand for menu items of
// their own. Fusion gives an image a column of about 21 pixels; such an item here gets the column
// its title needs to start at the row labels' inset.
class StatusMenuStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // `titleInset`: where a title starts from the item's left edge.
    explicit StatusMenuStyle(int titleInset);

    void drawControl(
        ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override;
    [[nodiscard]] QSize sizeFromContents(
        ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override;

private:
    // The item as drawn here: with an image column wide enough for the title's inset.
    [[nodiscard]] QStyleOptionMenuItem withTitleInset(const QStyleOptionMenuItem& item) const;

    int m_titleInset;
};
