#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The small monochrome glyphs the views show by name ("gearshape", "server.rack", …): our own
// drawings in resources/symbols/<name>.svg, compiled into the program. Each is drawn on a grid
// where 24 units are 1.15 times the point size, with strokes whose width follows the weight
// asked for, and is tinted as a template: its shape in one colour.
//
// A glyph may hold a group with the id "cutout": what it draws is erased from the glyph (the
// check in "checkmark.circle.fill" is a hole; put a white disc behind it for a white check).
//
// Asking for a name without a glyph draws nothing and logs a warning in the category
// "skerrow.ui.symbols"; the widget tests turn that warning into a failure.
namespace Symbols {

enum class Weight { Light, Regular, Medium, Semibold, Bold, Heavy };

// Every symbol name the views use.
[[nodiscard]] const QStringList& names();
// Whether a glyph of that name exists.
[[nodiscard]] bool exists(const QString& name);

// The glyph's size at `pointSize`; empty when there is no such glyph.
[[nodiscard]] QSizeF size(const QString& name, qreal pointSize);

// The glyph in `colour` at `pointSize`, rendered for `devicePixelRatio`; a null image when there
// is no such glyph.
[[nodiscard]] QImage image(const QString& name, qreal pointSize, const QColor& colour, Weight weight = Weight::Regular,
    qreal devicePixelRatio = 1.0);

// Draws the glyph centred in `box`.
void paint(QPainter& painter, const QString& name, const QRectF& box, qreal pointSize, const QColor& colour,
    Weight weight = Weight::Regular);

// The one way a template image gets its colour: every pixel keeps its coverage and takes
// `colour`. Used for the glyphs here and for any other template drawing (the status icon).
[[nodiscard]] QImage tinted(QImage image, const QColor& colour);

} // namespace Symbols
