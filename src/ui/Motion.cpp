/*
 * Builds timing curves that map the share of time gone to the share of the way gone, each with a
 * duration and a delay, and decides once whether motion is reduced. Cubic curves wrap a Bézier
 * easing; springs solve the damped oscillator in closed form and last as long as their swing needs
 * to settle. The reduced-motion answer lives in a function-local optional: filled on first use
 * from the environment and then the desktop settings portal, and replaceable by tests. Colours are
 * mixed by straight interpolation of red, green, blue and alpha.
 */
#include "ui/Motion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointF>

#include <algorithm>
#include <cmath>

namespace {

std::optional<bool>& cachedReduced()
{
    // Empty means not read yet; reduced() fills it and overrideReduced can empty it again.
    static std::optional<bool> value;
    return value;
}

// Where a spring released from 0 towards 1 stands after `t` seconds.
qreal springPosition(qreal t, qreal omega, qreal zeta)
{
    // Underdamped: a decaying oscillation at the damped frequency; at t = 0 it is at 0 with zero
    // velocity, as are the other two branches.
    if (zeta < 1.0) {
        const qreal damped = omega * std::sqrt(1.0 - zeta * zeta);
        return 1.0
            - std::exp(-zeta * omega * t) * (std::cos(damped * t) + (zeta * omega / damped) * std::sin(damped * t));
    }
    // Critically damped: the quickest approach to 1 that never passes it.
    if (zeta == 1.0) {
        return 1.0 - std::exp(-omega * t) * (1.0 + omega * t);
    }
    // Overdamped: two real decay rates, and the slow one governs the tail.
    const qreal root = omega * std::sqrt(zeta * zeta - 1.0);
    const qreal fast = -zeta * omega - root;
    const qreal slow = -zeta * omega + root;
    return 1.0 - (fast * std::exp(slow * t) - slow * std::exp(fast * t)) / (fast - slow);
}

} // namespace

namespace Motion {

qreal Curve::at(qint64 elapsed) const
{
    // The delay is counted inside elapsed: with delay 100 and duration 200, elapsed 200 gives
    // moving 100 and progress 0.5.
    const qint64 moving = elapsed - delay;
    if (moving <= 0) {
        return 0.0;
    }
    // A zero duration jumps to the end as soon as the delay has passed.
    if (duration <= 0 || moving >= duration) {
        return 1.0;
    }
    const qreal progress = static_cast<qreal>(moving) / duration;
    return ease ? ease(progress) : progress;
}

QEasingCurve bezier(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

Curve cubic(qreal x1, qreal y1, qreal x2, qreal y2, int duration)
{
    const QEasingCurve curve = bezier(x1, y1, x2, y2);
    // The easing curve is captured by value, so the lambda does not depend on this call's locals.
    return { [curve](qreal p) { return curve.valueForProgress(p); }, duration };
}

Curve easeInOut(int duration)
{
    return cubic(0.42, 0.0, 0.58, 1.0, duration);
}

Curve easeOut(int duration)
{
    return cubic(0.0, 0.0, 0.58, 1.0, duration);
}

Curve easeIn(int duration)
{
    return cubic(0.42, 0.0, 1.0, 1.0, duration);
}

Curve linear(int duration)
{
    return { [](qreal p) { return p; }, duration };
}

Curve spring(qreal response, qreal dampingFraction)
{
    // The clamps keep away a division by zero and leave at least a little damping; response 0.5
    // gives omega = 4π, about 12.57.
    const qreal omega = 2.0 * M_PI / std::max(response, 0.001);
    const qreal zeta = std::max(dampingFraction, 0.01);
    // Until what is left of the swing is below a thousandth of the way.
    const qreal decay = zeta < 1.0 ? zeta * omega : omega * (zeta - std::sqrt(zeta * zeta - 1.0));
    const qreal amplitude = zeta < 1.0 ? 1.0 / std::sqrt(1.0 - zeta * zeta) : 2.0;
    // Example: response 0.5 and damping 0.8 give decay about 10.05 and amplitude 1/0.6, about
    // 1.667, so seconds = ln(1666.7)/10.05, about 0.738, and a duration of 738 ms.
    const qreal seconds = std::log(1000.0 * amplitude) / decay;
    const int duration = static_cast<int>(std::ceil(seconds * 1000.0));
    // Progress is scaled back to spring seconds; the last frame snaps to exactly 1, since the
    // spring only ever nears it.
    return { [omega, zeta, seconds](qreal p) { return p >= 1.0 ? 1.0 : springPosition(p * seconds, omega, zeta); },
        duration };
}

Curve delayed(Curve curve, int delay)
{
    curve.delay = delay;
    return curve;
}

Curve resize()
{
    return easeInOut(resizeDuration);
}

Curve revealIn()
{
    // Starts 100 ms into the layout's motion and lasts 200 ms, so 300 ms pass from start to rest.
    return delayed(easeOut(200), 100);
}

Curve revealOut()
{
    return easeIn(120);
}

bool reduced()
{
    std::optional<bool>& cached = cachedReduced();
    if (!cached) {
        // The blocking bus call runs at most once until overrideReduced empties the cache again.
        cached = reducedOnDesktop(QDBusConnection::sessionBus());
    }
    return *cached;
}

void overrideReduced(std::optional<bool> reduced)
{
    cachedReduced() = reduced;
}

bool reducedOnDesktop(const QDBusConnection& bus)
{
    // The environment variable wins over the desktop and needs no bus at all.
    if (qEnvironmentVariable("SKERROW_REDUCE_MOTION") == QLatin1String("1")) {
        return true;
    }
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
        QStringLiteral("Read"));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    // A portal that does not answer within a second is treated as absent: the panel must not
    // wait on it.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    // An error reply, a timeout or a reply without arguments all count as animations being on.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    // Read wraps the setting's variant in one more variant; unwrap however many there are.
    QVariant value = reply.arguments().constFirst();
    // Stops after four layers of nesting at most.
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    if (value.metaType() != QMetaType::fromType<bool>()) {
        return false;
    }
    // The setting says whether animations are enabled, so reduced motion is its negation.
    return !value.toBool();
}

QColor mix(const QColor& from, const QColor& to, qreal t)
{
    // t is not clamped, so a spring's overshoot extrapolates past `to`; each resulting component
    // is clamped into range instead.
    const auto lerp = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(std::clamp(lerp(a.redF(), b.redF()), 0.0f, 1.0f),
        std::clamp(lerp(a.greenF(), b.greenF()), 0.0f, 1.0f), std::clamp(lerp(a.blueF(), b.blueF()), 0.0f, 1.0f),
        std::clamp(lerp(a.alphaF(), b.alphaF()), 0.0f, 1.0f));
}

} // namespace Motion
