#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

class QWidget;

// How widget tests see the views: the offscreen platform at scale 1, the Fusion style with the
// fixed light palette, DejaVu Sans at 13 pixels, and motion reduced (a test that checks an
// animation turns motion on with ScopedMotion). A glyph asked for by a name the symbol set lacks
// fails the running test.
namespace WidgetHarness {

// Before the application object exists.
void prepareEnvironment();
// Right after it was made.
void prepareApplication();

// Shows `widget` as a window `width` pixels wide and as high as its layout asks at that width,
// then lets layout and paint events run.
void show(QWidget* widget, int width);
// Lets pending layout, paint and posted events run.
void settle();

// The widget as it paints now, at scale 1, on its window background.
[[nodiscard]] QImage grab(QWidget* widget);
// Saves grab(widget) as <build>/test-pictures/<name>.png and returns the file's path.
QString savePicture(QWidget* widget, const QString& name);
// The colour at `at` (widget coordinates) as the widget paints now.
[[nodiscard]] QColor pixel(QWidget* widget, QPoint at);

// The pointer comes onto `widget` at `at`, moves within it, or leaves it.
void enter(QWidget* widget, QPoint at);
void move(QWidget* widget, QPoint at);
void leave(QWidget* widget);
// A left click (press and release) at `at`.
void click(QWidget* widget, QPoint at);

// Whether two colours are within `tolerance` in every channel.
[[nodiscard]] bool near(const QColor& a, const QColor& b, int tolerance = 2);
// `over` at its own opacity, laid on the opaque `under`.
[[nodiscard]] QColor over(const QColor& over, const QColor& under);

} // namespace WidgetHarness
