/*
 * Maps each kind to a colour at paint time by reading the widget, so one Ink value follows palette
 * and enabled changes.
 */
#include "ui/Ink.h"

#include "ui/Theme.h"

#include <QWidget>

QColor Ink::resolve(const QWidget* widget) const
{
    switch (m_kind) {
    case Kind::Primary:
        return Theme::primary(widget);
    case Kind::Secondary:
        return Theme::secondary(widget);
    case Kind::Accent:
        return Theme::accent(widget);
    case Kind::White:
        // White and fixed colours are dimmed to half opacity here when the widget is disabled.
        return widget->isEnabled() ? QColor(Qt::white) : Theme::faded(Qt::white, 0.5);
    case Kind::Named:
        return Theme::named(m_named, widget);
    case Kind::Fixed:
        return widget->isEnabled() ? m_colour : Theme::faded(m_colour, 0.5);
    }
    return Theme::primary(widget);
}
