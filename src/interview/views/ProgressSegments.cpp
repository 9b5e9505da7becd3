/*
 * Draws the interview's progress as a row of rounded bars, each carrying three animated values:
 * its width, its presence (which scales its size, the gap before it and its opacity) and a shade
 * that blends from the colour it had toward its kind's colour. setSteps is the entry point; apply
 * matches the bar list to the new count, adding bars at the end, retargeting the ones kept and
 * marking the surplus as leaving. Leaving bars stay in m_segments until their presence has run
 * down, when dropLeft removes them from the back. drawn lays them out from their current values,
 * and paintEvent only paints that list.
 */
#include "interview/views/ProgressSegments.h"

#include "interview/views/InterviewStyle.h"
#include "ui/AnimatedValue.h"
#include "ui/Theme.h"

#include <QPainter>

#include <algorithm>

ProgressSegments::ProgressSegments(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Progress"));
}

ProgressSegments::~ProgressSegments() = default;

QSize ProgressSegments::sizeHint() const
{
    // Room for every bar shown, leaving ones included, one of them wide.
    const int bars = std::max(static_cast<int>(m_segments.size()), 1);
    // Leaving bars still count. With five bars this is 4 × (12 + 4) + 22 = 86 by 3; an empty list
    // still reserves one wide bar, 22 by 3.
    return { (bars - 1) * (narrow + gap) + wide, height };
}

ProgressSegments::Kind ProgressSegments::kind(const InterviewModel::Steps& steps, int index)
{
    // Current wins over done: with done 3 and current 2, bar 2 is Current, bars 0 and 1 are Done,
    // and bars 3 onward are Ahead.
    if (steps.current && *steps.current == index) {
        return Kind::Current;
    }
    return index < steps.done ? Kind::Done : Kind::Ahead;
}

QColor ProgressSegments::colour(Kind kind) const
{
    switch (kind) {
    case Kind::Current:
        return Theme::accent(this);
    case Kind::Done:
        return InterviewStyle::ink(this);
    case Kind::Ahead:
        break;
    }
    return Theme::faded(Theme::primary(this), 0.14);
}

QColor ProgressSegments::colourOf(const Segment& segment) const
{
    // Mixes by the shade's value, so at shade 1 only colour(to) shows, read from the theme each
    // time it is asked.
    return Motion::mix(segment.from, colour(segment.to), segment.shade->value());
}

void ProgressSegments::setSteps(const InterviewModel::Steps& steps)
{
    // The first call always goes through, even with the default steps, so the bars get built;
    // later identical calls do nothing.
    if (m_set && steps == m_steps) {
        return;
    }
    // Only changes after the first animate: the bars that are there at first appear already in
    // place.
    const bool animated = m_set;
    m_steps = steps;
    m_set = true;
    apply(animated);
    setAccessibleDescription(steps.current
            ? QStringLiteral("Question %1 of %2").arg(*steps.current + 1).arg(steps.count)
            : QStringLiteral("%1 of %2 questions answered").arg(steps.done).arg(steps.count));
}

void ProgressSegments::apply(bool animated)
{
    const Motion::Curve curve = InterviewStyle::curve();
    // A negative count counts as zero, which sends every bar away.
    const int count = std::max(m_steps.count, 0);
    for (int i = 0; i < count; ++i) {
        const Kind to = kind(m_steps, i);
        const qreal width = to == Kind::Current ? wide : narrow;
        if (i >= static_cast<int>(m_segments.size())) {
            // A new bar starts at its target width and full shade; when animated it starts with
            // presence 0 and grows in.
            Segment segment { new AnimatedValue(width, this), new AnimatedValue(animated ? 0 : 1, this),
                new AnimatedValue(1, this), colour(to), to };
            m_segments.push_back(segment);
            if (animated) {
                segment.presence->animateTo(1, curve);
            }
            continue;
        }
        Segment& segment = m_segments[static_cast<std::size_t>(i)];
        // A leaving bar needed again is revived: its link to dropLeft is cut so the end of its
        // reverse animation does not remove it.
        if (segment.leaving) {
            segment.leaving = false;
            disconnect(segment.presence, &AnimatedValue::finished, this, nullptr);
        }
        if (animated) {
            segment.presence->animateTo(1, curve);
            segment.width->animateTo(width, curve);
            if (segment.to != to) {
                // Captured as the colour showing at this instant, so a bar caught mid-blend
                // carries on from where it stands.
                segment.from = colourOf(segment);
                segment.to = to;
                segment.shade->set(0);
                segment.shade->animateTo(1, curve);
            }
        } else {
            segment.presence->set(1);
            segment.width->set(width);
            segment.to = to;
            segment.shade->set(1);
        }
    }
    // Bars already leaving are skipped, so each keeps a single connection and its running
    // animation.
    for (std::size_t i = static_cast<std::size_t>(count); i < m_segments.size(); ++i) {
        Segment& segment = m_segments[i];
        if (segment.leaving) {
            continue;
        }
        segment.leaving = true;
        if (animated) {
            connect(
                segment.presence, &AnimatedValue::finished, this, &ProgressSegments::dropLeft, Qt::QueuedConnection);
            segment.presence->animateTo(0, curve);
        } else {
            segment.presence->set(0);
        }
    }
    // Bars sent away without animation are removed here at once; animated ones wait, since
    // dropLeft stops at any bar still moving.
    dropLeft();
    updateGeometry();
    update();
}

// Bars that have finished leaving go, from the end of the row.
void ProgressSegments::dropLeft()
{
    while (!m_segments.empty()) {
        Segment& last = m_segments.back();
        // Leaving bars are always the tail of the list, so working from the back reaches all of
        // them.
        if (!last.leaving || last.presence->isMoving()) {
            break;
        }
        last.width->deleteLater();
        last.presence->deleteLater();
        last.shade->deleteLater();
        m_segments.pop_back();
    }
    updateGeometry();
    update();
}

QList<ProgressSegments::Drawn> ProgressSegments::drawn() const
{
    QList<Drawn> bars;
    qreal total = 0;
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const Segment& s = m_segments[i];
        const qreal p = s.presence->value();
        // Presence scales both a bar's width and the gap before it, so a fading bar draws its
        // neighbours together.
        total += s.width->value() * p + (i > 0 ? gap * p : 0);
    }
    // Starting at width() minus the total puts the row against the right edge: settled bars 12,
    // 22, 12 total 54, so on an 86-wide widget the first starts at x 32.
    qreal x = width() - total;
    const qreal middle = QWidget::height() / 2.0;
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const Segment& s = m_segments[i];
        const qreal p = s.presence->value();
        if (i > 0) {
            x += gap * p;
        }
        const qreal w = s.width->value() * p;
        // Plain height here is the bar thickness constant, not the widget's height.
        const qreal h = height * p;
        bars.append({ QRectF(x, middle - h / 2, w, h), colourOf(s), p });
        x += w;
    }
    return bars;
}

void ProgressSegments::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const Drawn& bar : drawn()) {
        if (bar.opacity <= 0 || bar.rect.isEmpty()) {
            continue;
        }
        p.setOpacity(bar.opacity);
        p.setBrush(bar.colour);
        // A radius of half the height makes both ends fully round.
        p.drawPath(Theme::continuousRect(bar.rect, bar.rect.height() / 2));
    }
}
