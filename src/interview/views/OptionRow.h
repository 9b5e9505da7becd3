#pragma once

#include "interview/Interview.h"

#include <QAbstractButton>
#include <QPainterPath>

#include <functional>
#include <optional>

class AnimatedValue;
class DrawnIcon;
class Mark;
class PlainLabel;

// One answer of a question: its self-drawing line icon, its title with an optional tag beside it,
// an optional detail line, and a selection mark at the far end. The row rises into place and fades
// in after its own delay when it is first shown, lights up under the pointer, sends a ripple out
// from where it was clicked, and carries its selected state in colour. It decides nothing: a
// click runs the action it was given, and whether it is selected is set from outside.
//
// For assistive technology the row is one element named by its texts: a radio button, or a check
// box when several answers may be picked, checked while selected; pressing it runs the action.
class OptionRow : public QAbstractButton
{
    Q_OBJECT
public:
    OptionRow(const Interview::Option& option, bool multi, bool selected, int delayMs, std::function<void()> action,
        QWidget* parent = nullptr);
    ~OptionRow() override;

    [[nodiscard]] const Interview::Option& option() const { return m_option; }
    [[nodiscard]] bool isMulti() const { return m_multi; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    [[nodiscard]] bool isHovering() const { return m_hovering; }

    // What shows now: how far the row has come in (0 to 1), how far the background and border
    // have gone over to the selected look (0 to 1), and the ripple: where it started (none before
    // the first click) and how far it has spread (0 to 1; at 1 it is gone).
    [[nodiscard]] qreal appearance() const;
    [[nodiscard]] qreal selection() const;
    [[nodiscard]] std::optional<QPointF> ripplePoint() const { return m_ripplePoint; }
    [[nodiscard]] qreal rippleSpread() const;

    // The fill and the edge as painted now.
    [[nodiscard]] QColor fillColour() const;
    [[nodiscard]] QColor edgeColour() const;
    [[nodiscard]] QPainterPath shape() const;

    [[nodiscard]] DrawnIcon* icon() const { return m_icon; }
    [[nodiscard]] Mark* mark() const { return m_mark; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onClicked();
    void paintOverlay(QPainter& painter) const;
    void setHovering(bool hovering);

    Interview::Option m_option;
    bool m_multi;
    bool m_selected;
    int m_delay;
    std::function<void()> m_action;
    bool m_hovering = false;
    bool m_keyboardFocus = false;
    bool m_appeared = false;
    std::optional<QPointF> m_releasePoint;
    std::optional<QPointF> m_ripplePoint;

    DrawnIcon* m_icon;
    Mark* m_mark;
    QWidget* m_overlay;
    AnimatedValue* m_appearance;
    AnimatedValue* m_selection;
    AnimatedValue* m_ripple;

    friend class OptionRowOverlay;
};
