#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// The tunnel's state as one small cloud-and-bolt drawing: the tray's status item, the panel's
// status row and the status menu's header all show it. The drawings are bundle resources
// ("cloud-bolt_<state>.svg"); each is a template: black shapes whose coverage is what counts, to
// be tinted by whoever shows it (Symbols::tinted).
namespace TunnelIcon {

enum class State { Disconnected, Connecting, Connected, Warning };

// "disconnected", "connecting", "connected", "warning": the suffix of the state's resource.
[[nodiscard]] QString name(State state);
// "cloud-bolt_<name>.svg".
[[nodiscard]] QString resourceName(State state);

// The size every status image is drawn at, in device-independent pixels.
inline constexpr QSize menuBarSize { 18, 18 };
// One cycle of the connecting animation and its frames; a frame lasts cycle / frameCount.
inline constexpr int cycleMs = 1200;
inline constexpr int frameCount = 24;
inline constexpr int frameIntervalMs = cycleMs / frameCount;

// A drawing ready to tint, with the text that describes it to assistive technology.
struct Image
{
    QImage image;
    QString description;
};

// The state's drawing at `size` (times `devicePixelRatio`), scaled into the whole square, with
// the description "Skerrow connected". Without its resource: the "icloud" glyph and the product
// name alone.
[[nodiscard]] Image image(State state, QSize size = menuBarSize, qreal devicePixelRatio = 1.0);
// The same from an SVG document; a null image when it cannot be drawn.
[[nodiscard]] QImage render(const QByteArray& svg, QSize size, qreal devicePixelRatio = 1.0);

// The connecting animation: 24 drawings made once from the bundle's connecting drawing at
// menuBarSize (times `devicePixelRatio`) and kept for the run. Empty when the drawing is missing
// or lacks either of the two marked polylines.
[[nodiscard]] const QList<QImage>& connectingFrames(qreal devicePixelRatio = 1.0);
// The frames' SVG documents: the connecting drawing with each marked polyline given the
// opacity and upward offset of its frame. Empty when a marker is missing.
[[nodiscard]] QList<QByteArray> frameDocuments(const QByteArray& connectingSvg);
// The attributes put before a marked polyline's points at share `t` of the cycle for a line
// that runs `delay` of a cycle behind: `opacity="0.300" transform="translate(0 -0.0)" `.
[[nodiscard]] QByteArray frameAttributes(double delay, double t);

// The frame a clock shows `milliseconds` after its origin, for a list of `count` frames: whole
// frame intervals counted in integers, so a time on a frame's edge never falls into the one
// before it. 0 for an empty list.
[[nodiscard]] int frameAt(qint64 milliseconds, int count);

} // namespace TunnelIcon
