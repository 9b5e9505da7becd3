#pragma once

#include "ui/Motion.h"

#include <QColor>

class QPalette;
class QWidget;

// What the interview's views share: the curve most of them move on, the interview's own colours,
// and the "still" flag under which its animated views show their final state at once (set on
// the invisible copies the interview page lays out to measure its height).
namespace InterviewStyle {

// A cubic timing curve (0.2, 0.9, 0.25, 1.0) over 0.48 s: quick to start, long to settle.
[[nodiscard]] Motion::Curve curve();

// A green-blue for highlighted phrases and tags; lighter on a dark appearance.
[[nodiscard]] QColor teal(const QPalette& palette);
[[nodiscard]] QColor teal(const QWidget* widget);
// Nearly black on a light appearance, nearly white on a dark one.
[[nodiscard]] QColor ink(const QPalette& palette);
[[nodiscard]] QColor ink(const QWidget* widget);

// Whether `widget` or any widget around it was made still.
[[nodiscard]] bool isStill(const QWidget* widget);
void setStill(QWidget* widget, bool still);

} // namespace InterviewStyle
