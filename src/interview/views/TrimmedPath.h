#pragma once

#include <QPainterPath>

// The first `fraction` (0 to 1) of a path's length, measured along all its subpaths in order: what
// a stroke shows while it traces itself. At 1 the path comes back unchanged (a closed outline
// keeps its join where it closes); at 0 or below nothing is left.
[[nodiscard]] QPainterPath trimmedPath(const QPainterPath& path, qreal fraction);
