#pragma once

#include "tunnel/SettingsTab.h"

#include <QAbstractButton>

#include <functional>

// One button of the settings page's tab bar: the tab's symbol over its title, on a faint rounded
// fill while selected (fainter under the pointer), with a small accent dot at the symbol's top
// right while `badge` says an update is ready. The buttons share the bar's width equally. The
// selection is the model's: a click runs the action and never selects the button by itself.
class SettingsTabButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int symbolHeight = 20;
    static constexpr int padY = 6;
    static constexpr int badgeSide = 7;

    SettingsTabButton(SettingsTab tab, std::function<void()> action, QWidget* parent = nullptr);

    [[nodiscard]] SettingsTab tab() const { return m_tab; }
    [[nodiscard]] bool isSelected() const { return isChecked(); }
    [[nodiscard]] bool hasBadge() const { return m_badge; }
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    void setSelected(bool selected);
    void setBadge(bool badge);

    // The update dot's square within the button.
    [[nodiscard]] QRect badgeRect() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    [[nodiscard]] QFont titleFont() const;

    SettingsTab m_tab;
    bool m_badge = false;
    bool m_hovering = false;
    // Focus that came from the keyboard shows like hover, so the tab in focus can be seen.
    bool m_keyboardFocus = false;
};
