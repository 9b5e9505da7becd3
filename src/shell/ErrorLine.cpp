/*
 * A clickable error label that emits clicked() on a left press and release inside it, or on Space,
 * Return or Enter while it has focus.
 */
#include "shell/ErrorLine.h"

#include <QKeyEvent>
#include <QMouseEvent>

ErrorLine::ErrorLine(const QString& text, QWidget* parent)
    : PlainLabel(text, parent)
{
    setTextStyle(11);
    setInk(Ink::named(Theme::Named::Red));
    setMaxLines(0);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Click to dismiss"));
}

void ErrorLine::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms a click; a press of any other button clears it.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ErrorLine::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the label, or one after a press of another button, emits nothing, so
    // dragging away cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click) {
        Q_EMIT clicked();
    }
}

void ErrorLine::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT clicked();
        return;
    }
    // Other keys go on to the label, so its usual key handling still applies.
    PlainLabel::keyPressEvent(event);
}
