#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPalette>

class QWidget;

// The application's look: two fixed palettes (light and dark) on the Fusion style, the few
// semantic colours the views speak of, fonts in pixel sizes, and the smooth rounded rectangle.
//
// Primary is the palette's WindowText, secondary the same colour at about half opacity, accent
// the Highlight. Views read colours from their own widget, so a disabled widget draws with the
// palette's disabled colours without asking.
namespace Theme {

enum class Appearance { Light, Dark };

// Dark when the desktop's window colour is dark (Qt 6.4 has no colour-scheme setting to ask).
[[nodiscard]] Appearance detect(const QPalette& desktopPalette);
[[nodiscard]] QPalette palette(Appearance appearance);
// Sets the Fusion style and the palette of `appearance` on the running application.
void apply(Appearance appearance);

[[nodiscard]] bool isDark(const QPalette& palette);

[[nodiscard]] QColor primary(const QPalette& palette, QPalette::ColorGroup group = QPalette::Active);
[[nodiscard]] QColor secondary(const QPalette& palette, QPalette::ColorGroup group = QPalette::Active);
[[nodiscard]] QColor accent(const QPalette& palette, QPalette::ColorGroup group = QPalette::Active);
// The colours as `widget` draws them now (its palette, disabled when it is).
[[nodiscard]] QColor primary(const QWidget* widget);
[[nodiscard]] QColor secondary(const QWidget* widget);
[[nodiscard]] QColor accent(const QWidget* widget);

// Fixed colours of our own, one shade for each appearance.
enum class Named { Yellow, Orange, Blue, Red, Teal };
[[nodiscard]] QColor named(Named colour, const QPalette& palette);
[[nodiscard]] QColor named(Named colour, const QWidget* widget);

// `colour` with its opacity multiplied by `opacity` (0 to 1).
[[nodiscard]] QColor faded(QColor colour, qreal opacity);

// The application font at `pixelSize` device-independent pixels; fractional sizes are kept.
[[nodiscard]] QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// A rounded rectangle whose corners ease into the straight sides instead of meeting them at a
// circle's tangent, so a card's corner reads as one smooth curve.
[[nodiscard]] QPainterPath continuousRect(const QRectF& rect, qreal radius);

} // namespace Theme
