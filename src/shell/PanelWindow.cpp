#include "shell/PanelWindow.h"

#include "shell/PanelBackground.h"
#include "shell/PanelGeometry.h"
#include "shell/TaskbarHints.h"
#include "ui/TimeSource.h"

#include <QGuiApplication>
#include <QLayout>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

PanelWindow::PanelWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_background(new PanelBackground(this))
{
    setObjectName(QStringLiteral("panel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QGuiApplication::applicationDisplayName());
    resize(PanelGeometry::width, 1);
    m_background->setGeometry(0, 0, PanelGeometry::width, 0);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &PanelWindow::focusWindowChanged);
}

PanelWindow::~PanelWindow()
{
    if (m_animation) {
        TimeSource::shared().releaseFrames();
    }
}

void PanelWindow::setPage(QWidget* page)
{
    delete m_page;
    m_page = page;
    if (page) {
        page->setParent(m_background);
        page->setAutoFillBackground(false);
        placePage(std::max(m_background->height(), 1));
        page->show();
    }
}

int PanelWindow::measure()
{
    if (!m_page) {
        return 1;
    }
    m_page->ensurePolished();
    // A layout works out its nested layouts' sizes when it is laid out, which a page that has
    // never shown (or a part of it that changed since the last pass) has not been yet: until
    // then they hold what they worked out before their rows were filled in. So every layout is
    // laid out first, the innermost first, and the measure is that of the page as it will show.
    const QList<QWidget*> parts = m_page->findChildren<QWidget*>();
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        if (QLayout* layout = (*part)->layout()) {
            layout->activate();
        }
    }
    if (QLayout* layout = m_page->layout()) {
        layout->activate();
    }
    const int height
        = m_page->hasHeightForWidth() ? m_page->heightForWidth(PanelGeometry::width) : m_page->sizeHint().height();
    return std::clamp(height, 1, measureLimit);
}

void PanelWindow::fit(const QRect& available, const std::optional<QRect>& icon, bool animated)
{
    const int height = measure();
    const QRect target = PanelGeometry::frame(available, icon, height);
    const int sheet = m_background->height();
    if (geometry() == target && sheet == height) {
        return;
    }
    if (animated && isVisible() && sheet > 0 && width() == PanelGeometry::width) {
        const qint64 generation = ++m_resizeGeneration;
        const QPointer<PanelWindow> self(this);
        if (height > this->height()) {
            setGeometry(target);
            setSheet(sheet);
            placePage(height);
            animateBackground(height, [] {});
        } else {
            setSheet(sheet);
            animateBackground(height, [self, generation, target, height] {
                if (!self || self->m_resizeGeneration != generation) {
                    return;
                }
                self->setGeometry(target);
                self->setSheet(height);
                self->placePage(height);
            });
        }
        return;
    }
    setGeometry(target);
    setSheet(height);
    placePage(height);
}

void PanelWindow::animateBackground(int height, std::function<void()> completion)
{
    finishAnimation();
    if (Motion::reduced()) {
        setSheet(height);
        completion();
        return;
    }
    TimeSource& time = TimeSource::shared();
    m_animation = Animation { m_background->height(), height, time.now(), Motion::resize(), std::move(completion) };
    connect(&time, &TimeSource::frame, this, &PanelWindow::onFrame, Qt::UniqueConnection);
    time.holdFrames();
}

void PanelWindow::onFrame()
{
    if (!m_animation) {
        return;
    }
    const qint64 elapsed = TimeSource::shared().now() - m_animation->start;
    if (m_animation->curve.done(elapsed)) {
        setSheet(m_animation->to);
        finishAnimation();
        return;
    }
    const qreal share = m_animation->curve.at(elapsed);
    setSheet(qRound(m_animation->from + (m_animation->to - m_animation->from) * share));
}

void PanelWindow::finishAnimation()
{
    if (!m_animation) {
        return;
    }
    std::function<void()> completion = std::move(m_animation->completion);
    m_animation.reset();
    TimeSource& time = TimeSource::shared();
    disconnect(&time, &TimeSource::frame, this, &PanelWindow::onFrame);
    time.releaseFrames();
    if (completion) {
        completion();
    }
}

void PanelWindow::setSheet(int height)
{
    m_background->setGeometry(0, 0, PanelGeometry::width, height);
}

void PanelWindow::placePage(int height)
{
    if (m_page) {
        m_page->setGeometry(0, 0, PanelGeometry::width, height);
    }
}

void PanelWindow::showEvent(QShowEvent* event)
{
    // Our own show() sends this before the window is mapped, when the window manager still
    // takes the states as they are set on the window.
    if (!event->spontaneous()) {
        TaskbarHints::skipTaskbarAndPager(this);
    }
    QWidget::showEvent(event);
}

void PanelWindow::focusWindowChanged(QWindow* window)
{
    // Focus that moves to another window of ours (an alert the panel opened) stays with the
    // application; only focus that leaves it counts.
    if (window == nullptr && isVisible()) {
        Q_EMIT focusLost();
    }
}
