/*
 * Draws a ring of spokes whose brightness follows the shared clock, and repaints on each frame of
 * the shared time source. Subscribing happens only in updateFrames(). It holds frames while the
 * spinner spins and is visible, and releases them otherwise. setSpinning and the show and hide
 * events each call it, so the hold follows both state and visibility.
 */
#include "ui/Spinner.h"

#include "ui/Theme.h"
#include "ui/TimeSource.h"

#include <QPainter>

#include <cmath>

Spinner::Spinner(int side, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

Spinner::~Spinner()
{
    // m_source is set only while frames are held, so this release balances the holdFrames taken in
    // updateFrames.
    if (m_source) {
        m_source->releaseFrames();
    }
}

void Spinner::setSpinning(bool spinning)
{
    if (spinning == m_spinning) {
        return;
    }
    m_spinning = spinning;
    setAccessibleName(spinning ? QStringLiteral("Working") : QString());
    updateFrames();
    update();
}

int Spinner::leadingSpoke() const
{
    const qint64 now = TimeSource::shared().now();
    // Reduces the clock to a position in the period, then to a spoke. At 1250 ms, 250 * 12 / 1000
    // gives spoke 3.
    return static_cast<int>((now % period) * spokes / period);
}

void Spinner::updateFrames()
{
    const bool wanted = m_spinning && isVisible();
    if (wanted && !m_source) {
        m_source = &TimeSource::shared();
        connect(m_source, &TimeSource::frame, this, qOverload<>(&QWidget::update));
        m_source->holdFrames();
    } else if (!wanted && m_source) {
        disconnect(m_source, &TimeSource::frame, this, nullptr);
        m_source->releaseFrames();
        m_source.clear();
    }
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateFrames();
}

void Spinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateFrames();
}

void Spinner::paintEvent(QPaintEvent*)
{
    if (!m_spinning) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal side = std::min(box.width(), box.height());
    const QPointF centre = box.center();
    const qreal outer = side / 2;
    const qreal inner = outer * 0.48;
    // The spinner speaks for the page, not for a control: it keeps its colour while the page is
    // disabled around it.
    const QColor ink = Theme::primary(palette(), QPalette::Active);
    const int lead = leadingSpoke();
    QPen pen(ink, std::max(1.4, side / 9.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        // The leading spoke is darkest; the ones behind it fade to a fifth.
        const int behind = (lead - i + spokes) % spokes;
        pen.setColor(Theme::faded(ink, 0.85 - 0.65 * behind / (spokes - 1)));
        p.setPen(pen);
        const qreal angle = 2 * M_PI * i / spokes - M_PI / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        // Each spoke runs from 48% of the radius out to the edge less half the pen width, so the
        // round cap stays inside the box.
        p.drawLine(centre + direction * inner, centre + direction * (outer - pen.widthF() / 2));
    }
}
