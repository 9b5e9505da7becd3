#pragma once

#include <QPainterPath>
#include <QStringView>

// Reads the small part of SVG path data that the interview's line icons are written in: move,
// line, horizontal, vertical, cubic, smooth cubic, quadratic, elliptical arc and close, absolute
// and relative, with implicit repeats. Arcs become cubic curves. Numbers are read the same way
// whatever the user's locale ("1.5" is one and a half everywhere).
//
// It never fails: what it cannot use ends the path there, and the path built so far is returned.
// That is a number before any command or after a close, a command without numbers, a letter it
// does not know, a number too large for a double, and a point too far out for a path to hold.
// Missing operands read as 0, and so does a number that is not well formed.
namespace SVGPath {

[[nodiscard]] QPainterPath parse(QStringView data);

} // namespace SVGPath
