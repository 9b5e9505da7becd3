/*
 * Draws one checkable location chip and works out its size from the fonts it paints with. The flag
 * sits at the left, and the city and detail lines are stacked beside it and centred vertically.
 * sizeHint, boltRect and paintEvent each rebuild that layout from the shared constants, so a
 * change to one must be made in all three. The checked state is the marking, moved through an
 * animated value that paintEvent reads. nextCheckState is empty, so a click never toggles it; only
 * setCurrent changes it.
 */
#include "ui/LocationChip.h"

#include "ui/AnimatedValue.h"
#include "ui/BoltShape.h"
#include "ui/FlagImage.h"
#include "ui/LocationGrid.h"
#include "ui/Motion.h"
#include "ui/Theme.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr int sidePadding = 10;
constexpr int flagSide = 22;
constexpr int spacing = 8;
constexpr qreal radius = 12;
constexpr int lineGap = 1;
constexpr int detailSpacing = 5;
constexpr int badgeSpacing = 2;
// The bolt's box in pixels; its width enters both the size hint and the bolt's rectangle.
constexpr QSizeF boltSize { 5, 8 };

QFont cityFont()
{
    return Theme::font(13, QFont::DemiBold);
}

QFont detailFont()
{
    return Theme::font(11);
}

QString fastestText()
{
    return QStringLiteral("Fastest");
}

} // namespace

LocationChip::LocationChip(const Region& region, QWidget* parent)
    : QAbstractButton(parent)
    , m_region(region)
    , m_latency(QStringLiteral("\u2013"))
    , m_mark(new AnimatedValue(0.0, this))
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(QStringLiteral("locationChip.") + region.id);
    updateAccessibleText();
}

void LocationChip::setLatencyText(const QString& text)
{
    if (text == m_latency) {
        return;
    }
    m_latency = text;
    updateAccessibleText();
    // The latency's width feeds sizeHint, so the layout is asked to query the size again.
    updateGeometry();
    update();
}

void LocationChip::setFastest(bool fastest)
{
    if (fastest == m_fastest) {
        return;
    }
    m_fastest = fastest;
    updateAccessibleText();
    updateGeometry();
    update();
}

void LocationChip::setCurrent(bool current, bool animated)
{
    // This compares against the checked state, not the animated value, so a repeated call with the
    // same target neither restarts nor snaps a marking that is still moving.
    if (current == isChecked()) {
        return;
    }
    setChecked(current);
    if (animated) {
        m_mark->animateTo(current ? 1.0 : 0.0, Motion::easeOut(markDuration));
    } else {
        m_mark->set(current ? 1.0 : 0.0);
    }
}

qreal LocationChip::markShare() const
{
    // Clamped so the opacity and the colour mix stay within range whatever value the animation
    // holds.
    return std::clamp(m_mark->value(), 0.0, 1.0);
}

qreal LocationChip::contentOpacity() const
{
    return 0.85 + 0.15 * markShare();
}

QString LocationChip::accessibleText() const
{
    QString text = m_region.city + QStringLiteral(", ") + m_region.country() + QStringLiteral(", ") + m_latency;
    if (m_fastest) {
        text += QStringLiteral(", fastest");
    }
    return text;
}

void LocationChip::updateAccessibleText()
{
    setAccessibleName(accessibleText());
    setToolTip(m_region.title());
}

int LocationChip::textLeft() const
{
    return sidePadding + flagSide + spacing;
}

QRectF LocationChip::flagRect() const
{
    return { static_cast<qreal>(sidePadding), (height() - flagSide) / 2.0, static_cast<qreal>(flagSide),
        static_cast<qreal>(flagSide) };
}

QSize LocationChip::sizeHint() const
{
    const QFontMetricsF city(cityFont());
    const QFontMetricsF detail(detailFont());
    qreal detailWidth = detail.horizontalAdvance(m_latency);
    if (m_fastest) {
        // With the badge, the detail line is the latency, a 5-pixel gap, the 5-pixel bolt, a
        // 2-pixel gap and the word; the wider of that line and the city sets the text width.
        detailWidth += detailSpacing + boltSize.width() + badgeSpacing + detail.horizontalAdvance(fastestText());
    }
    const qreal textWidth = std::max(city.horizontalAdvance(m_region.city), detailWidth);
    const qreal textHeight = city.height() + lineGap + detail.height();
    // The width is 40 pixels of left side (10 + 22 + 8), plus the text, plus 10. The height is the
    // text block plus 8, and never less than 44.
    return { static_cast<int>(std::ceil(textLeft() + textWidth + sidePadding)),
        std::max(minimumHeight, static_cast<int>(std::ceil(textHeight + 8))) };
}

QSize LocationChip::minimumSizeHint() const
{
    // Leaves at least 24 pixels for text, so elision still has room to work.
    return { textLeft() + sidePadding + 24, sizeHint().height() };
}

QPainterPath LocationChip::shape() const
{
    return Theme::continuousRect(QRectF(rect()), radius);
}

QColor LocationChip::badgeColour() const
{
    return LocationGrid::badgeColour(Theme::isDark(palette()));
}

QRectF LocationChip::boltRect() const
{
    if (!m_fastest) {
        return {};
    }
    const QFontMetricsF city(cityFont());
    const QFontMetricsF detail(detailFont());
    const qreal blockHeight = city.height() + lineGap + detail.height();
    // Uses the same vertical centring as paintEvent: the block is centred, and the detail line
    // starts below the city line and the 1-pixel gap.
    const qreal detailTop = (height() - blockHeight) / 2.0 + city.height() + lineGap;
    const qreal centre = detailTop + detail.height() / 2.0;
    const qreal available = width() - textLeft() - sidePadding;
    // The bolt follows the latency as drawn, so an elided latency pushes it no further than the
    // available width.
    const qreal latencyWidth = std::min(detail.horizontalAdvance(m_latency), available);
    // Its crossbar on a pixel's centre, so the 1.6-pixel stroke covers that row fully.
    const qreal top = std::round(centre) - 3.5;
    const qreal left = std::round(textLeft() + latencyWidth + detailSpacing);
    return { left, top, boltSize.width(), boltSize.height() };
}

void LocationChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal mark = markShare();
    const QColor blue = LocationGrid::blue();
    const QPainterPath outline = shape();

    // Opacity is set first so the fill, outline, flag and texts all fade together.
    p.setOpacity(contentOpacity());
    p.setPen(Qt::NoPen);
    // The fill blends from a 6% primary tint to a 22% blue as the marking grows.
    p.setBrush(Motion::mix(Theme::faded(Theme::primary(this), 0.06), Theme::faded(blue, 0.22), mark));
    p.drawPath(outline);
    if (mark > 0) {
        // Inside the bounds: the 1-pixel line runs half a pixel in from the edge.
        p.setPen(QPen(Theme::faded(blue, 0.8 * mark), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Theme::continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    }
    if (m_keyboardFocus) {
        p.setPen(QPen(Theme::faded(Theme::accent(this), 0.9), 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Theme::continuousRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius - 1));
    }

    FlagImage::paint(p, flagRect(), m_region.countryCode(), Theme::secondary(this));

    const QFont cityFace = cityFont();
    const QFont detailFace = detailFont();
    const QFontMetricsF city(cityFace);
    const QFontMetricsF detail(detailFace);
    const qreal blockHeight = city.height() + lineGap + detail.height();
    const qreal top = (height() - blockHeight) / 2.0;
    const qreal left = textLeft();
    const qreal available = width() - left - sidePadding;

    p.setFont(cityFace);
    p.setPen(Theme::primary(this));
    p.drawText(QPointF(left, top + city.ascent()), city.elidedText(m_region.city, Qt::ElideRight, available));

    p.setFont(detailFace);
    const qreal baseline = top + city.height() + lineGap + detail.ascent();
    const QString latency = detail.elidedText(m_latency, Qt::ElideRight, available);
    p.setPen(Theme::secondary(this));
    p.drawText(QPointF(left, baseline), latency);
    if (m_fastest) {
        const QColor badge = badgeColour();
        const QRectF bolt = boltRect();
        // If the bolt would pass the right edge of the text area, neither the bolt nor the word is
        // drawn.
        if (bolt.right() <= left + available) {
            QPen stroke(badge, 1.6);
            stroke.setCapStyle(Qt::RoundCap);
            stroke.setJoinStyle(Qt::RoundJoin);
            p.setPen(stroke);
            p.setBrush(Qt::NoBrush);
            p.drawPath(BoltShape::path(bolt));
            const qreal wordLeft = bolt.right() + badgeSpacing;
            p.setPen(badge);
            p.drawText(QPointF(wordLeft, baseline),
                detail.elidedText(fastestText(), Qt::ElideRight, std::max(0.0, left + available - wordLeft)));
        }
    }
}

bool LocationChip::hitButton(const QPoint& pos) const
{
    // Shifting by half a pixel tests the pixel's centre against the rounded path, so the corners
    // take clicks only where they are drawn.
    return shape().contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void LocationChip::nextCheckState()
{
    // The marking follows the builder's confirm screen, never the click itself.
}

void LocationChip::focusInEvent(QFocusEvent* event)
{
    // Only Tab and Backtab turn the ring on; focus that arrives for any other reason turns it off.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QAbstractButton::focusInEvent(event);
}

void LocationChip::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    update();
    QAbstractButton::focusOutEvent(event);
}
