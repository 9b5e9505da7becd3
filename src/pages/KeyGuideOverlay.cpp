/*
 * Draws the key guide's finger, tap ripples and flying key chip over a container. Each moving
 * quantity is an AnimatedValue, seeded in the constructor from the current state. guideChanged
 * moves only the values whose state changed, and spotsChanged re-snaps an idle finger when the
 * spot rectangles move. paintEvent reads the values and spots on every frame and draws the ripple,
 * then the chip, then the finger, so the finger stays on top.
 */
#include "pages/KeyGuideOverlay.h"

#include "pages/GuideSpots.h"
#include "ui/AnimatedValue.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Animates along the curve when the change comes with one; with no curve the value jumps, so the
// change shows at once.
void moveValue(AnimatedValue* value, qreal target, const std::optional<Motion::Curve>& curve)
{
    if (curve) {
        value->animateTo(target, *curve);
    } else {
        value->set(target);
    }
}

// Straight-line blend: t of 0 gives from, 1 gives to, 0.5 the midpoint.
QPointF mixed(const QPointF& from, const QPointF& to, qreal t)
{
    return from + (to - from) * t;
}

} // namespace

KeyGuideOverlay::KeyGuideOverlay(KeyGuide& guide, GuideSpots& spots, QWidget* container)
    : QWidget(container)
    , m_guide(guide)
    , m_spots(spots)
{
    setObjectName(QStringLiteral("keyGuide.overlay"));
    // Clicks and hovers fall through to the widgets below, and with no system background only the
    // painted parts cover them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    const KeyGuide::State& s = guide.state();
    // The values start where the state already puts them, so a layer made mid-guide plays no
    // animation.
    const QPointF start = fingerTarget();
    m_fingerX = new AnimatedValue(start.x(), this);
    m_fingerY = new AnimatedValue(start.y(), this);
    m_fingerShown = new AnimatedValue(s.fingerShown ? 1 : 0, this);
    m_pressed = new AnimatedValue(s.pressed ? 1 : 0, this);
    // A ripple that was there before this layer was made has long faded.
    m_rippleGrown = new AnimatedValue(1, this);
    m_flown = new AnimatedValue(s.flown ? 1 : 0, this);
    m_chip = new AnimatedValue(s.flying ? 1 : 0, this);
    connect(&guide, &KeyGuide::changed, this, &KeyGuideOverlay::guideChanged);
    connect(&spots, &GuideSpots::changed, this, &KeyGuideOverlay::spotsChanged);
    container->installEventFilter(this);
    setGeometry(container->rect());
    raise();
}

bool KeyGuideOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Resizes and layout passes can change the container's rectangle, so the layer covers it
    // again; a newly added child would otherwise stack above the layer, hence the raise. The event
    // always goes on to the base filter.
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        setGeometry(parentWidget()->rect());
        raise();
    } else if (watched == parent() && event->type() == QEvent::ChildAdded) {
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<QRectF> KeyGuideOverlay::spot(GuideSpot spot) const
{
    // Yields nullopt for a spot that has not been reported, and callers then skip drawing or fall
    // back.
    const auto found = m_spots.spots().constFind(spot);
    if (found == m_spots.spots().cend()) {
        return std::nullopt;
    }
    return *found;
}

QPointF KeyGuideOverlay::fingerTarget() const
{
    const KeyGuide::State& s = m_guide.state();
    if (s.finger) {
        if (const auto target = spot(*s.finger)) {
            return target->center();
        }
    }
    // Without a finger spot, the finger rests below and to the left of the Create button: a
    // bottom-right corner at (200, 100) gives (190, 130). With neither spot, it sits at the
    // container's origin.
    if (const auto create = spot(GuideSpot::create)) {
        return create->bottomRight() + QPointF(-10, 30);
    }
    return { 0, 0 };
}

void KeyGuideOverlay::guideChanged(const KeyGuide::State& before, const std::optional<Motion::Curve>& curve)
{
    const KeyGuide::State& s = m_guide.state();
    if (s.finger != before.finger) {
        const QPointF target = fingerTarget();
        moveValue(m_fingerX, target.x(), curve);
        moveValue(m_fingerY, target.y(), curve);
    }
    if (s.fingerShown != before.fingerShown) {
        moveValue(m_fingerShown, s.fingerShown ? 1 : 0, curve);
    }
    if (s.pressed != before.pressed) {
        moveValue(m_pressed, s.pressed ? 1 : 0, curve);
    }
    if (s.ripple != before.ripple && s.ripple) {
        // A new ripple starts afresh and grows on its own, whatever transaction brought it.
        m_rippleGrown->set(0);
        m_rippleGrown->animateTo(1, Motion::easeOut(600));
    }
    if (s.flying != before.flying) {
        // The chip shows at once; it fades out only inside a transaction.
        moveValue(m_chip, s.flying ? 1 : 0, s.flying ? std::nullopt : curve);
    }
    if (s.flown != before.flown) {
        moveValue(m_flown, s.flown ? 1 : 0, curve);
    }
    update();
}

void KeyGuideOverlay::spotsChanged()
{
    // Spots move when the layout changes. An idle finger jumps to its spot's new place, while a
    // finger mid-glide keeps its animation and ends at the target taken when the glide started.
    if (!m_fingerX->isMoving() && !m_fingerY->isMoving()) {
        const QPointF target = fingerTarget();
        m_fingerX->set(target.x());
        m_fingerY->set(target.y());
    }
    update();
}

QPointF KeyGuideOverlay::fingerCentre() const
{
    return { m_fingerX->value(), m_fingerY->value() };
}

qreal KeyGuideOverlay::fingerOpacity() const
{
    return std::clamp(m_fingerShown->value(), 0.0, 1.0);
}

qreal KeyGuideOverlay::fingerScale() const
{
    return 1 - 0.28 * m_pressed->value();
}

bool KeyGuideOverlay::showsRipple() const
{
    const auto& ripple = m_guide.state().ripple;
    return ripple && spot(ripple->spot).has_value();
}

QPointF KeyGuideOverlay::rippleCentre() const
{
    const auto& ripple = m_guide.state().ripple;
    if (!ripple) {
        return {};
    }
    return spot(ripple->spot).value_or(QRectF()).center();
}

bool KeyGuideOverlay::showsChip() const
{
    // Needs both ends of the flight: without either spot the chip has no path.
    return m_chip->value() > 0 && spot(GuideSpot::key) && spot(GuideSpot::field);
}

QPointF KeyGuideOverlay::chipCentre() const
{
    const QRectF key = spot(GuideSpot::key).value_or(QRectF());
    const QRectF field = spot(GuideSpot::field).value_or(QRectF());
    // Leaves the key's centre and lands 80 right of the field's left edge, on its middle line:
    // with key centre (100, 200), field left 300 and middle 400, flown 0.5 gives (240, 300).
    return mixed(key.center(), QPointF(field.left() + 80, field.center().y()), m_flown->value());
}

qreal KeyGuideOverlay::chipScale() const
{
    return 1 - 0.08 * m_flown->value();
}

void KeyGuideOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    if (showsRipple()) {
        const qreal grown = std::clamp(m_rippleGrown->value(), 0.0, 1.0);
        // The ring fades as it grows: at 0.25 grown, opacity is 0.75 and the pen alpha is 0.6.
        const qreal opacity = 1 - grown;
        if (opacity > 0) {
            painter.save();
            painter.translate(rippleCentre());
            const qreal scale = 1 + 4 * m_rippleGrown->value();
            painter.scale(scale, scale);
            // The pen is scaled with the ring, as when the ring itself is scaled.
            painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(0.8 * opacity)), 1.5));
            painter.setBrush(Qt::NoBrush);
            // Inset by half the 1.5 pen, so the stroke's outer edge stays on the 10-unit circle.
            painter.drawEllipse(QRectF(-5 + 0.75, -5 + 0.75, 10 - 1.5, 10 - 1.5));
            painter.restore();
        }
    }

    if (showsChip()) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(10);
        const QFontMetricsF metrics(font);
        const QSizeF size(
            std::ceil(metrics.horizontalAdvance(KeyGuide::demoKey())) + 16, std::ceil(metrics.height()) + 8);
        painter.save();
        painter.setOpacity(std::clamp(m_chip->value(), 0.0, 1.0));
        painter.translate(chipCentre());
        painter.scale(chipScale(), chipScale());
        const QRectF chip(-size.width() / 2, -size.height() / 2, size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(Theme::continuousRect(chip, 7));
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(chip, Qt::AlignCenter, KeyGuide::demoKey());
        painter.restore();
    }

    const qreal opacity = fingerOpacity();
    if (opacity > 0) {
        painter.save();
        painter.setOpacity(opacity);
        painter.translate(fingerCentre());
        painter.scale(fingerScale(), fingerScale());
        // A soft shadow 2 below: rings of falling density out to the blur radius.
        painter.setPen(Qt::NoPen);
        // Draws the largest ring first and smaller ones on top. Alpha runs from about 0.044 at
        // radius 16 to about 0.124 at radius 12, and the overlap makes the shadow densest near the
        // dot.
        for (int i = 5; i >= 1; --i) {
            painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(0.6 / 5 * (1.2 - i / 6.0))));
            const qreal r = 11 + i;
            painter.drawEllipse(QRectF(-r, 2 - r, 2 * r, 2 * r));
        }
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.85f));
        painter.drawEllipse(QRectF(-11, -11, 22, 22));
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(-13.5, -13.5, 27, 27));
        painter.restore();
    }
}
