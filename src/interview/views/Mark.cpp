/*
 * Draws the selection mark from one animated share between 0 and 1. setOn starts the animation
 * toward 0 or 1, and every paint reads the current value. That value sets the strength of the
 * fill, the blend of the edge colour and the length of the check.
 */
#include "interview/views/Mark.h"

#include "interview/views/InterviewStyle.h"
#include "interview/views/Tick.h"
#include "interview/views/TrimmedPath.h"
#include "ui/AnimatedValue.h"
#include "ui/Motion.h"
#include "ui/Theme.h"

#include <QPainter>

namespace {

constexpr qreal edgeWidth = 1.5;
constexpr qreal tickWidth = 2;
constexpr qreal tickBox = 9;

} // namespace

Mark::Mark(bool multi, bool on, QWidget* parent)
    : QWidget(parent)
    , m_multi(multi)
    , m_on(on)
    , m_share(new AnimatedValue(on ? 1 : 0, this))
{
    setFixedSize(18, 18);
    // Clicks pass through to the answer row beneath, which decides the selection.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Mark::setOn(bool on)
{
    // Repeating the current state starts no new animation.
    if (on == m_on) {
        return;
    }
    m_on = on;
    m_share->animateTo(on ? 1 : 0, InterviewStyle::curve());
}

qreal Mark::share() const
{
    return m_share->value();
}

void Mark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal on = share();
    const QColor accent = Theme::accent(this);
    const QRectF box(rect());
    // The edge is stroked inside the box, as the fill's own border.
    const QRectF edgeBox = box.adjusted(edgeWidth / 2, edgeWidth / 2, -edgeWidth / 2, -edgeWidth / 2);
    const auto outline = [&](const QRectF& r, qreal radius) {
        QPainterPath path;
        if (m_multi) {
            path = Theme::continuousRect(r, radius);
        } else {
            path.addEllipse(r);
        }
        return path;
    };
    if (on > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::faded(accent, on));
        p.drawPath(outline(box, cornerRadius()));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Motion::mix(Theme::faded(Theme::primary(this), 0.22), accent, on), edgeWidth));
    // The inset edge needs its radius reduced by half a stroke, so a rounded square's edge uses 6
    // − 0.75 = 5.25 and follows the fill's curve.
    p.drawPath(outline(edgeBox, cornerRadius() - edgeWidth / 2));
    if (on > 0) {
        const QRectF tick(box.center().x() - tickBox / 2, box.center().y() - tickBox / 2, tickBox, tickBox);
        p.setPen(QPen(Qt::white, tickWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The trim uses the same share as the fill, so at 0.5 half of the check's length is
        // stroked.
        p.drawPath(trimmedPath(Tick::path(tick), on));
    }
}
