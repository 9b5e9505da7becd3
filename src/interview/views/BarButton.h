#pragma once

#include <QAbstractButton>

// A button of the interview's bottom bar. A plain one is its text alone, in the secondary colour
// (the primary one under the pointer); a prominent one is a filled accent-coloured pill with white
// text, greyed while disabled. Focus from the keyboard shows as a ring.
class BarButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Style { Plain, Prominent };

    BarButton(const QString& text, Style style, QWidget* parent = nullptr);

    [[nodiscard]] Style style() const { return m_style; }
    // A plain button's text starts at its leading edge, with no room before it, so that it lines
    // up with the text above it.
    void setLeadingFlush(bool flush);
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    // The fill and the text colour as painted now (the fill is transparent for a plain button).
    [[nodiscard]] QColor fillColour() const;
    [[nodiscard]] QColor textColour() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] QRect textRect() const;

    Style m_style;
    bool m_leadingFlush = false;
    bool m_hovering = false;
    bool m_keyboardFocus = false;
};
