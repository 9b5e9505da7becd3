/*
 * Paints one glyph, in its ink or, when lit, in the primary colour. Two flags track hover and
 * keyboard focus; the event handlers set them and then ask for a repaint. A click runs the
 * optional action through the clicked signal.
 */
#include "ui/SymbolButton.h"

#include "ui/Theme.h"

#include <QFocusEvent>
#include <QPainter>

SymbolButton::SymbolButton(const QString& symbol, qreal pointSize, Symbols::Weight weight, const Ink& ink, int side,
    std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_pointSize(pointSize)
    , m_weight(weight)
    , m_ink(ink)
    , m_side(side)
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    if (action) {
        // The action is moved into the lambda, so the connection owns its copy. With no action, a
        // click only emits clicked.
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled button never lights, even under the pointer or in focus.
    const bool lit = (m_hovering || m_keyboardFocus || isDown()) && isEnabled();
    if (m_keyboardFocus) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::faded(Theme::primary(this), 0.10));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    Symbols::paint(
        p, m_symbol, QRectF(rect()), m_pointSize, lit ? Theme::primary(this) : m_ink.resolve(this), m_weight);
}

void SymbolButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SymbolButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SymbolButton::focusInEvent(QFocusEvent* event)
{
    // Only Tab and Backtab count, so focus given by a click or by code draws no tinted disc.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void SymbolButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    update();
    QAbstractButton::focusOutEvent(event);
}
