#pragma once

#include <QAbstractButton>

#include <functional>

// A full-width row button without a bezel: its label sits at the leading edge, padded 9 left and
// right and 3 above and below, and that whole padded rectangle takes clicks. While the pointer is
// over it, a faint rounded fill lies behind the label; it comes and goes at once. Outside all
// that the button keeps 5 pixels of room on each side, which takes neither clicks nor hover.
// Texts in the label default to 13 pixels.
class HoverButton : public QAbstractButton
{
    Q_OBJECT
public:
    // The button takes `label` as its child. `action` runs on every click.
    explicit HoverButton(QWidget* label, std::function<void()> action = {}, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* label() const { return m_label; }
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    // The rectangle that takes clicks and shows the hover fill.
    [[nodiscard]] QRect targetRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setHovering(bool hovering);

    QWidget* m_label;
    bool m_hovering = false;
    // Focus that came from the keyboard shows like hover, so the row in focus can be seen.
    bool m_keyboardFocus = false;
};
