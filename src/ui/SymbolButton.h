#pragma once

#include "ui/Ink.h"
#include "ui/Symbols.h"

#include <QAbstractButton>

#include <functional>

// A borderless button that is one glyph (a help mark, a close cross): the glyph in its ink,
// centred in a square frame that takes the clicks. Under the pointer, or in keyboard focus, the
// glyph takes the primary colour.
class SymbolButton : public QAbstractButton
{
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, qreal pointSize, Symbols::Weight weight, const Ink& ink, int side,
        std::function<void()> action = {}, QWidget* parent = nullptr);

    [[nodiscard]] QString symbol() const { return m_symbol; }
    [[nodiscard]] bool isHovering() const { return m_hovering; }

    [[nodiscard]] QSize sizeHint() const override { return { m_side, m_side }; }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_symbol;
    qreal m_pointSize;
    Symbols::Weight m_weight;
    Ink m_ink;
    int m_side;
    bool m_hovering = false;
    bool m_keyboardFocus = false;
};
