/*
 * Turns a light or dark appearance into a full palette built from two fixed colour sets, applies
 * it with the Fusion style, and reads colours back from any palette or widget. The appearance is
 * never stored. detect() derives it from the window colour's lightness on each call, so named()
 * and secondary() follow whatever palette they are given. The widget overloads take the Disabled
 * group for a disabled widget and Active otherwise.
 */
#include "ui/Theme.h"

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>

namespace {

struct Colours
{
    QColor window, text, base, alternateBase, button, accent, light, midlight, mid, dark, shadow;
    QColor yellow, orange, blue, red, teal;
};

const Colours& colours(Theme::Appearance appearance)
{
    // Both sets are filled in the declaration order of Colours, so a value placed out of order
    // moves to another role.
    static const Colours light { QColor(0xEC, 0xEC, 0xEC), QColor(0x1D, 0x1D, 0x1F), QColor(0xFF, 0xFF, 0xFF),
        QColor(0xF4, 0xF4, 0xF5), QColor(0xF7, 0xF7, 0xF7), QColor(0x1A, 0x73, 0xE8), QColor(0xFF, 0xFF, 0xFF),
        QColor(0xF5, 0xF5, 0xF5), QColor(0xC8, 0xC8, 0xCA), QColor(0xA0, 0xA0, 0xA3), QColor(0x7A, 0x7A, 0x7E),
        // yellow, orange, blue, red, teal
        QColor(0xF2, 0xC2, 0x00), QColor(0xF0, 0x8A, 0x00), QColor(0x1A, 0x73, 0xE8), QColor(0xE5, 0x34, 0x2B),
        QColor(0x2A, 0xA7, 0xB8) };
    static const Colours dark { QColor(0x2A, 0x2A, 0x2C), QColor(0xF2, 0xF2, 0xF4), QColor(0x1E, 0x1E, 0x20),
        QColor(0x26, 0x26, 0x28), QColor(0x3A, 0x3A, 0x3D), QColor(0x3B, 0x8E, 0xF0), QColor(0x55, 0x55, 0x58),
        QColor(0x46, 0x46, 0x49), QColor(0x30, 0x30, 0x32), QColor(0x1C, 0x1C, 0x1E), QColor(0x10, 0x10, 0x11),
        QColor(0xFF, 0xD2, 0x3F), QColor(0xFF, 0x9F, 0x1A), QColor(0x3B, 0x8E, 0xF0), QColor(0xFF, 0x5A, 0x4F),
        QColor(0x3F, 0xC5, 0xD6) };
    return appearance == Theme::Appearance::Dark ? dark : light;
}

QPalette::ColorGroup groupOf(const QWidget* widget)
{
    // Inactive is never chosen here; palette() sets it equal to Active in any case.
    return widget->isEnabled() ? QPalette::Active : QPalette::Disabled;
}

} // namespace

namespace Theme {

Appearance detect(const QPalette& desktopPalette)
{
    // Lightness runs 0 to 255: below 128 counts as dark, and mid-grey at 128 counts as light.
    return desktopPalette.color(QPalette::Window).lightness() < 128 ? Appearance::Dark : Appearance::Light;
}

QPalette palette(Appearance appearance)
{
    const Colours& c = colours(appearance);
    const QColor white(Qt::white);
    const QColor disabledText = faded(c.text, 0.32);

    QPalette p;
    // Active and Inactive get identical colours. Disabled differs only in its text roles and a
    // highlight faded to half.
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? disabledText : c.text;
        p.setColor(group, QPalette::Window, c.window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, c.base);
        p.setColor(group, QPalette::AlternateBase, c.alternateBase);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, faded(c.text, 0.45));
        p.setColor(group, QPalette::Button, c.button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, white);
        p.setColor(group, QPalette::Highlight, disabled ? faded(c.accent, 0.5) : c.accent);
        p.setColor(group, QPalette::HighlightedText, white);
        p.setColor(group, QPalette::Link, c.accent);
        p.setColor(group, QPalette::LinkVisited, c.accent);
        p.setColor(group, QPalette::Light, c.light);
        p.setColor(group, QPalette::Midlight, c.midlight);
        p.setColor(group, QPalette::Mid, c.mid);
        p.setColor(group, QPalette::Dark, c.dark);
        p.setColor(group, QPalette::Shadow, c.shadow);
        p.setColor(group, QPalette::ToolTipBase, c.base);
        p.setColor(group, QPalette::ToolTipText, c.text);
    }
    return p;
}

void apply(Appearance appearance)
{
    // Replaces the application-wide style and palette, so every widget takes the new appearance.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(palette(appearance));
}

bool isDark(const QPalette& palette)
{
    return detect(palette) == Appearance::Dark;
}

QColor primary(const QPalette& palette, QPalette::ColorGroup group)
{
    return palette.color(group, QPalette::WindowText);
}

QColor secondary(const QPalette& palette, QPalette::ColorGroup group)
{
    // Secondary text is the primary text faded to 55% on a dark palette and to 50% on a light one.
    return faded(palette.color(group, QPalette::WindowText), isDark(palette) ? 0.55 : 0.5);
}

QColor accent(const QPalette& palette, QPalette::ColorGroup group)
{
    return palette.color(group, QPalette::Highlight);
}

QColor primary(const QWidget* widget)
{
    return primary(widget->palette(), groupOf(widget));
}

QColor secondary(const QWidget* widget)
{
    return secondary(widget->palette(), groupOf(widget));
}

QColor accent(const QWidget* widget)
{
    return accent(widget->palette(), groupOf(widget));
}

// Named colours come from the built-in set that matches the palette's detected appearance, not
// from the palette itself, so a custom palette still gets the built-in yellow, red and so on.
QColor named(Named colour, const QPalette& palette)
{
    const Colours& c = colours(detect(palette));
    switch (colour) {
    case Named::Yellow:
        return c.yellow;
    case Named::Orange:
        return c.orange;
    case Named::Blue:
        return c.blue;
    case Named::Red:
        return c.red;
    case Named::Teal:
        return c.teal;
    }
    return c.blue;
}

QColor named(Named colour, const QWidget* widget)
{
    const QColor c = named(colour, widget->palette());
    // A disabled widget gets the colour at half its opacity.
    return widget->isEnabled() ? c : faded(c, 0.5);
}

QColor faded(QColor colour, qreal opacity)
{
    // Multiplies the alpha rather than replacing it: fading a colour already at 0.5 alpha by 0.5
    // gives 0.25. The opacity is clamped to 0..1 first.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

QFont font(qreal pixelSize, QFont::Weight weight)
{
    QFont f = QApplication::font();
    const int whole = qRound(pixelSize);
    // A whole size such as 13 is set in pixels. A size of 13.4 rounds to 13 but fails the fuzzy
    // compare, so it goes through points.
    if (qFuzzyCompare(pixelSize, static_cast<qreal>(whole))) {
        f.setPixelSize(whole);
    } else {
        // Qt sets pixel sizes in whole pixels only; points at the standard 96 per inch keep the
        // half pixel (10.5 px is 7.875 pt).
        f.setPointSizeF(pixelSize * 72.0 / 96.0);
    }
    f.setWeight(weight);
    return f;
}

QPainterPath continuousRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    if (rect.isEmpty()) {
        return path;
    }
    // Each corner is one cubic that leaves the side 1.28 radii from the corner and bends in late;
    // its midpoint sits where a circular corner of `radius` would put it.
    const qreal reach = std::min({ radius * 1.28, rect.width() / 2, rect.height() / 2 });
    const qreal k = 0.28 * reach;
    // QRectF's right() and bottom() are left + width and top + height, so the path covers the rect
    // exactly.
    const qreal l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    path.moveTo(l + reach, t);
    path.lineTo(r - reach, t);
    path.cubicTo(r - k, t, r, t + k, r, t + reach);
    path.lineTo(r, b - reach);
    path.cubicTo(r, b - k, r - k, b, r - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + k, b, l, b - k, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + k, l + k, t, l + reach, t);
    path.closeSubpath();
    return path;
}

} // namespace Theme
