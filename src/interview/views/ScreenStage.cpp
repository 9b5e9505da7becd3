/*
 * Keeps one slide per screen it holds, each with a start and end x offset, a start and end opacity
 * and a start time on the shared time source. present() either drops every slide and shows the new
 * screen at rest, or turns each shown screen into a leaving slide and appends the arriving one,
 * then holds frames so onFrame() moves and fades them all along the one curve. Once every slide's
 * curve is done, finishAll() deletes the leaving screens, settles the rest at offset 0 and full
 * opacity, and gives the frames back through stopFrames(), which the destructor also calls.
 */
#include "interview/views/ScreenStage.h"

#include "interview/views/InterviewStyle.h"
#include "interview/views/SizingGhosts.h"
#include "ui/TimeSource.h"

#include <QGraphicsOpacityEffect>

ScreenStage::ScreenStage(QWidget* parent)
    : QWidget(parent)
    , m_ghosts(new SizingGhosts(this))
    , m_curve(InterviewStyle::curve())
{
    // Height for width makes layouts ask heightForWidth(), which comes from the ghosts.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_ghosts->setObjectName(QStringLiteral("interview.ghosts"));
    // Kept below every screen; each presented screen is raised over it.
    m_ghosts->lower();
}

ScreenStage::~ScreenStage()
{
    // A stage destroyed mid-slide would otherwise keep the time source's frames held.
    stopFrames();
}

QSize ScreenStage::sizeHint() const
{
    // Size follows the ghosts, so the stage keeps one height whichever screen shows.
    return m_ghosts->sizeHint();
}

int ScreenStage::heightForWidth(int width) const
{
    return m_ghosts->heightForWidth(width);
}

QWidget* ScreenStage::current() const
{
    // The screens are QPointers, so a screen deleted elsewhere reads as null and is skipped.
    for (const Slide& slide : m_slides) {
        if (!slide.leaving && slide.screen) {
            return slide.screen;
        }
    }
    return nullptr;
}

QList<QWidget*> ScreenStage::leaving() const
{
    QList<QWidget*> screens;
    for (const Slide& slide : m_slides) {
        if (slide.leaving && slide.screen) {
            screens.append(slide.screen);
        }
    }
    return screens;
}

const ScreenStage::Slide* ScreenStage::slideOf(const QWidget* screen) const
{
    for (const Slide& slide : m_slides) {
        if (slide.screen == screen) {
            return &slide;
        }
    }
    return nullptr;
}

qreal ScreenStage::share(const Slide& slide) const
{
    // With no source held nothing is moving, so a slide reads at its end values.
    return m_source ? m_curve.at(m_source->now() - slide.start) : 1.0;
}

qreal ScreenStage::offset(const QWidget* screen) const
{
    const Slide* slide = slideOf(screen);
    if (!slide) {
        return 0;
    }
    // A forward arrival goes from 36 to 0, so at share 0.25 it sits at 27.
    return slide->fromX + (slide->toX - slide->fromX) * share(*slide);
}

qreal ScreenStage::opacity(const QWidget* screen) const
{
    const Slide* slide = slideOf(screen);
    if (!slide) {
        return 0;
    }
    return slide->fromOpacity + (slide->toOpacity - slide->fromOpacity) * share(*slide);
}

void ScreenStage::present(QWidget* screen, int direction, bool animated)
{
    screen->setParent(this);
    // Any direction of 0 or more counts as forward.
    const int d = direction < 0 ? -1 : 1;
    // With no current screen there is nothing to slide from, so the first screen shows at once.
    const bool moving = animated && !Motion::reduced() && current() != nullptr;
    if (!moving) {
        for (Slide& slide : m_slides) {
            if (slide.screen) {
                slide.screen->hide();
                slide.screen->deleteLater();
            }
        }
        m_slides.clear();
        stopFrames();
        // At rest: no effect, x 0 to 0, opacity 1 to 1.
        m_slides.append(Slide { screen, nullptr, 0, 0, 1, 1, 0, false });
        screen->setGeometry(0, 0, width(), height());
        screen->show();
        screen->raise();
        return;
    }

    // A present during a slide reuses the held source, so frames are held only once.
    if (!m_source) {
        m_source = &TimeSource::shared();
        connect(m_source, &TimeSource::frame, this, &ScreenStage::onFrame);
        m_source->holdFrames();
    }
    const qint64 now = m_source->now();
    // Whatever shows now leaves from where it stands.
    for (Slide& slide : m_slides) {
        if (!slide.screen) {
            continue;
        }
        // Read before the fields change, so a screen caught mid-slide leaves from where it is
        // drawn rather than jumping.
        const qreal x = offset(slide.screen);
        const qreal o = opacity(slide.screen);
        slide.fromX = x;
        slide.fromOpacity = o;
        // Forward (d = 1) it leaves to -36 while the new one comes from +36.
        slide.toX = -travel * d;
        slide.toOpacity = 0;
        slide.start = now;
        slide.leaving = true;
        // The screen going is no longer the user's to click.
        slide.screen->setAttribute(Qt::WA_TransparentForMouseEvents);
        slide.screen->setEnabled(false);
    }
    Slide arriving { screen, nullptr, static_cast<qreal>(travel * d), 0, 0, 1, now, false };
    m_slides.append(arriving);
    screen->setGeometry(travel * d, 0, width(), height());
    screen->show();
    screen->raise();
    // Applies the first step at once, so the new screen is faded before it is first drawn.
    onFrame();
}

void ScreenStage::apply(Slide& slide, qreal x, qreal opacity)
{
    if (!slide.screen) {
        return;
    }
    slide.screen->move(qRound(x), 0);
    // Setting no effect deletes the installed one, so the QPointer clears and a later fade makes a
    // new one.
    if (opacity >= 1) {
        if (slide.effect) {
            slide.screen->setGraphicsEffect(nullptr);
        }
        return;
    }
    if (!slide.effect) {
        slide.effect = new QGraphicsOpacityEffect(slide.screen);
        slide.screen->setGraphicsEffect(slide.effect);
    }
    slide.effect->setOpacity(opacity);
}

void ScreenStage::onFrame()
{
    if (!m_source) {
        return;
    }
    // The move ends only when every slide's curve is done.
    bool done = true;
    for (Slide& slide : m_slides) {
        const qint64 elapsed = m_source->now() - slide.start;
        done = done && m_curve.done(elapsed);
        const qreal t = m_curve.at(elapsed);
        apply(slide, slide.fromX + (slide.toX - slide.fromX) * t,
            slide.fromOpacity + (slide.toOpacity - slide.fromOpacity) * t);
    }
    if (done) {
        finishAll();
    }
}

void ScreenStage::finishAll()
{
    stopFrames();
    // Only the arriving screens that still exist are kept.
    QList<Slide> kept;
    for (Slide& slide : m_slides) {
        if (!slide.screen) {
            continue;
        }
        if (slide.leaving) {
            slide.screen->hide();
            slide.screen->deleteLater();
            continue;
        }
        // Settled values, so offset() and opacity() read 0 and 1 once the source is gone.
        slide.fromX = slide.toX = 0;
        slide.fromOpacity = slide.toOpacity = 1;
        apply(slide, 0, 1);
        kept.append(slide);
    }
    m_slides = kept;
}

void ScreenStage::stopFrames()
{
    if (!m_source) {
        return;
    }
    disconnect(m_source, &TimeSource::frame, this, &ScreenStage::onFrame);
    m_source->releaseFrames();
    // Clearing the source is what makes isMoving() false.
    m_source.clear();
}

void ScreenStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The ghosts get the width but their own height for it, not the stage's.
    m_ghosts->setGeometry(0, 0, width(), m_ghosts->heightForWidth(width()));
    for (Slide& slide : m_slides) {
        if (slide.screen) {
            // Only the size changes, so a screen mid-slide keeps its x.
            slide.screen->resize(width(), height());
        }
    }
}
