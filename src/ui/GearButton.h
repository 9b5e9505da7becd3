#pragma once

#include <QAbstractButton>

#include <functional>

class AnimatedValue;

// The settings gear of the panel header. It turns a quarter clockwise while settings are
// expanded (ease-in-out, 0.33 s) and sits on a faint disc while expanded or under the pointer
// (the disc fades in 0.15 s when only the hover changes). A small accent dot at its top right
// says that an update is ready; it fades in and out in 0.2 s. Only the disc takes clicks and hover.
class GearButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int side = 30;
    static constexpr int turnDuration = 330;
    static constexpr int hoverDuration = 150;
    static constexpr int dotDuration = 200;
    // The update dot's square within the button.
    static constexpr QRect dotRect { side - 4 - 7, 4, 7, 7 };

    GearButton(bool expanded, bool badge, std::function<void()> action = {}, QWidget* parent = nullptr);

    [[nodiscard]] bool isExpanded() const { return m_expanded; }
    [[nodiscard]] bool hasBadge() const { return m_badge; }
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    void setExpanded(bool expanded);
    void setBadge(bool badge);

    // What is drawn now: the gear's turn in degrees, the disc's share of its full fill (0 to 1)
    // and the dot's opacity.
    [[nodiscard]] qreal rotation() const;
    [[nodiscard]] qreal highlight() const;
    [[nodiscard]] qreal dotOpacity() const;

    [[nodiscard]] QSize sizeHint() const override { return { side, side }; }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setHovering(bool hovering);
    [[nodiscard]] bool lit() const { return m_expanded || m_hovering || m_keyboardFocus; }
    void updateToolTip();
    [[nodiscard]] bool onDisc(const QPointF& pos) const;

    bool m_expanded;
    bool m_badge;
    bool m_hovering = false;
    // Focus that came from the keyboard lights the disc as hover does.
    bool m_keyboardFocus = false;
    AnimatedValue* m_rotation;
    AnimatedValue* m_highlight;
    AnimatedValue* m_dot;
};
