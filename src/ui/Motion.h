#pragma once

#include <QColor>
#include <QEasingCurve>

#include <functional>
#include <optional>

class QDBusConnection;

// How the views move: the named curves, the panel's shared durations, and whether motion is
// reduced. With motion reduced every animation shows its end state at once.
namespace Motion {

// A curve with its duration: `ease` maps the share of time gone (0 to 1) to the share of the
// way gone (a spring may pass 1 on the way and comes back to it).
struct Curve
{
    std::function<qreal(qreal)> ease;
    int duration = 0;
    // Milliseconds before the curve starts moving.
    int delay = 0;

    // The share of the way gone `elapsed` milliseconds after the start (delay included).
    [[nodiscard]] qreal at(qint64 elapsed) const;
    // Whether the curve has come to rest `elapsed` milliseconds after the start.
    [[nodiscard]] bool done(qint64 elapsed) const { return elapsed >= delay + duration; }
};

// A cubic Bézier timing curve from (0, 0) to (1, 1) with the two control points given.
[[nodiscard]] QEasingCurve bezier(qreal x1, qreal y1, qreal x2, qreal y2);

[[nodiscard]] Curve cubic(qreal x1, qreal y1, qreal x2, qreal y2, int duration);
[[nodiscard]] Curve easeInOut(int duration); // 0.42, 0, 0.58, 1
[[nodiscard]] Curve easeOut(int duration); // 0, 0, 0.58, 1
[[nodiscard]] Curve easeIn(int duration); // 0.42, 0, 1, 1
[[nodiscard]] Curve linear(int duration);
// A damped spring from rest: `response` is the period of the undamped spring in seconds, and
// `dampingFraction` 1 settles without overshoot, less overshoots. It lasts until it has settled.
[[nodiscard]] Curve spring(qreal response, qreal dampingFraction);
[[nodiscard]] Curve delayed(Curve curve, int delay);

// The panel's shared motions: the page's layout change and the fade of a card or page that
// comes (after a short delay, while the layout makes room) or goes.
inline constexpr int resizeDuration = 280;
[[nodiscard]] Curve resize();
[[nodiscard]] Curve revealIn();
[[nodiscard]] Curve revealOut();

// Whether motion is reduced: SKERROW_REDUCE_MOTION=1, else the desktop's "enable-animations"
// setting turned off. Read once, on first use.
[[nodiscard]] bool reduced();
// Tests set the answer (absent: read it again from the desktop on next use).
void overrideReduced(std::optional<bool> reduced);
// The reading behind reduced(): the override variable, then the XDG settings portal on `bus`
// (org.gnome.desktop.interface enable-animations); false when there is no portal or no answer.
[[nodiscard]] bool reducedOnDesktop(const QDBusConnection& bus);

// The colour `t` of the way from `from` to `to` (components and opacity).
[[nodiscard]] QColor mix(const QColor& from, const QColor& to, qreal t);

} // namespace Motion
