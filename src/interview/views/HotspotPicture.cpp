/*
 * Draws three symbols in a row (phone, sign and laptop) 14 pixels apart and centred in the widget.
 * sizeHint and paintEvent both reserve a slot 1.08 times the sign's width, its largest scale, so
 * the pulsing sign never pushes its neighbours. The sign's opacity and scale follow a Breathing
 * level that showEvent starts and hideEvent stops; a still picture holds the level at 1.
 */
#include "interview/views/HotspotPicture.h"

#include "interview/views/Breathing.h"
#include "interview/views/InterviewStyle.h"
#include "ui/Motion.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// 1.1 s out and 1.1 s back, so one full cycle takes 2.2 s.
constexpr int pulseHalfPeriod = 1100;
constexpr qreal spacing = 14;

struct Item
{
    const char* name;
    qreal pointSize;
    Symbols::Weight weight;
};

constexpr Item phone { "iphone", 30, Symbols::Weight::Light };
constexpr Item sign { "personalhotspot", 18, Symbols::Weight::Semibold };
constexpr Item laptop { "laptopcomputer", 34, Symbols::Weight::Light };

QSizeF sizeOf(const Item& item)
{
    return Symbols::size(QString::fromLatin1(item.name), item.pointSize);
}

} // namespace

HotspotPicture::HotspotPicture(QWidget* parent)
    : QWidget(parent)
    , m_pulse(new Breathing(pulseHalfPeriod, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

QSize HotspotPicture::sizeHint() const
{
    const QSizeF a = sizeOf(phone);
    const QSizeF b = sizeOf(sign);
    const QSizeF c = sizeOf(laptop);
    // Room for the sign at its largest.
    const qreal signWidth = b.width() * 1.08;
    return { static_cast<int>(std::ceil(a.width() + signWidth + c.width() + 2 * spacing)),
        static_cast<int>(std::ceil(std::max({ a.height(), b.height() * 1.08, c.height() }))) };
}

qreal HotspotPicture::level() const
{
    // A still picture is pinned at 1, full strength, rather than at the 0 that a stopped Breathing
    // reports.
    return m_still ? 1.0 : m_pulse->level();
}

qreal HotspotPicture::signOpacity() const
{
    // Runs from 0.35 at level 0 to 1 at level 1; for example, 0.675 at level 0.5.
    return 0.35 + 0.65 * level();
}

qreal HotspotPicture::signScale() const
{
    // Runs from 0.92 to 1.08, the largest scale that sizeHint leaves room for; it is 1.0 at level
    // 0.5.
    return 0.92 + 0.16 * level();
}

bool HotspotPicture::isBreathing() const
{
    return m_pulse->isRunning();
}

void HotspotPicture::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Checked again on every show, so the picture follows a change in reduced motion or in an
    // ancestor's still flag between shows.
    m_still = Motion::reduced() || InterviewStyle::isStill(this);
    if (!m_still) {
        m_pulse->start();
    }
}

void HotspotPicture::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Stopping on hide gives the shared frames back. A picture that never started makes this a
    // no-op.
    m_pulse->stop();
}

void HotspotPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(0.85);
    const QColor primary = Theme::primary(this);
    const qreal middle = height() / 2.0;

    const QSizeF a = sizeOf(phone);
    const QSizeF b = sizeOf(sign);
    const QSizeF c = sizeOf(laptop);
    const qreal signSlot = b.width() * 1.08;
    // Centres the row: the total width is the three slots plus the two gaps.
    qreal x = (width() - (a.width() + signSlot + c.width() + 2 * spacing)) / 2;

    Symbols::paint(p, QString::fromLatin1(phone.name), QRectF(x, middle - a.height() / 2, a.width(), a.height()),
        phone.pointSize, primary, phone.weight);
    x += a.width() + spacing;

    // The sign, scaled about its centre.
    const QPointF centre(x + signSlot / 2, middle);
    p.save();
    // Multiplied by the painter's 0.85, so the sign keeps the same base opacity as its neighbours.
    p.setOpacity(0.85 * signOpacity());
    p.translate(centre);
    p.scale(signScale(), signScale());
    Symbols::paint(p, QString::fromLatin1(sign.name), QRectF(-b.width() / 2, -b.height() / 2, b.width(), b.height()),
        sign.pointSize, InterviewStyle::teal(this), sign.weight);
    p.restore();
    x += signSlot + spacing;

    Symbols::paint(p, QString::fromLatin1(laptop.name), QRectF(x, middle - c.height() / 2, c.width(), c.height()),
        laptop.pointSize, primary, laptop.weight);
}
