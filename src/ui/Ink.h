#pragma once

#include "ui/Theme.h"

#include <QColor>

class QWidget;

// Which colour a label or glyph is drawn in: one of the theme's semantic colours, resolved from
// the widget when it paints (so it follows the widget's palette and its disabled state), or a
// fixed colour.
class Ink
{
public:
    enum class Kind { Primary, Secondary, Accent, White, Named, Fixed };

    static Ink primary() { return Ink(Kind::Primary); }
    static Ink secondary() { return Ink(Kind::Secondary); }
    static Ink accent() { return Ink(Kind::Accent); }
    static Ink white() { return Ink(Kind::White); }
    // One of the theme's own colours, in the shade of the widget's appearance.
    static Ink named(Theme::Named colour) { return Ink(Kind::Named, {}, colour); }
    static Ink fixed(const QColor& colour) { return Ink(Kind::Fixed, colour); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] QColor resolve(const QWidget* widget) const;

    bool operator==(const Ink& other) const = default;

private:
    explicit Ink(Kind kind, QColor colour = {}, Theme::Named named = Theme::Named::Blue)
        : m_kind(kind)
        , m_colour(colour)
        , m_named(named)
    {
    }

    Kind m_kind;
    QColor m_colour;
    Theme::Named m_named;
};
