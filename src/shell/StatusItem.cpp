/*
 * Drives the tray icon. show() either starts a timer-driven cycle through the connecting frames or
 * sets a cached still image for the state, and shows the tray item the first time. Images come
 * from the shared tunnel drawings, recoloured light with a dark rim and bundled at two scales per
 * icon. Tray activations become clicked or menuRequested signals. Still icons and their
 * descriptions are cached per state, and the frame icons are built once, on first use.
 */
#include "shell/StatusItem.h"

#include "ui/Motion.h"
#include "ui/Symbols.h"
#include "ui/TimeSource.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPainter>

namespace {

// Tray panels are dark on some desktops and light on others, and a tray item cannot ask which:
// the drawing is light with a thin dark rim, which reads on both.
const QColor glyphColour(0xf4, 0xf4, 0xf4);
// Black at partial opacity, 150 of 255.
const QColor rimColour(0, 0, 0, 150);

// The still image and the frames are drawn at these scales of the 18-pixel square, so that a
// host picks the sharp one for its own size.
const qreal scales[] = { 1.0, 2.0 };

QPixmap trayPixmap(const QImage& drawing)
{
    QImage plain = drawing;
    // The ratio is cleared so that the tinted copies and the output are sized and offset in device
    // pixels; the original ratio still sets how far the rim reaches.
    plain.setDevicePixelRatio(1.0);
    const qreal scale = drawing.devicePixelRatio();
    const QImage rim = Symbols::tinted(plain, rimColour);
    const QImage glyph = Symbols::tinted(plain, glyphColour);
    QImage out(plain.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    // The rim is the tinted shape stamped at every surrounding offset, before the glyph goes on
    // top. At scale 1 that is one pixel out (8 copies); at scale 2 it is two pixels out (24
    // copies).
    const int reach = std::max(1, int(scale));
    for (int dx = -reach; dx <= reach; ++dx) {
        for (int dy = -reach; dy <= reach; ++dy) {
            if (dx != 0 || dy != 0) {
                painter.drawImage(QPoint(dx, dy), rim);
            }
        }
    }
    painter.drawImage(QPoint(0, 0), glyph);
    painter.end();
    return QPixmap::fromImage(out);
}

} // namespace

StatusItem::StatusItem(QObject* parent)
    : QObject(parent)
    , m_hostAvailable(QSystemTrayIcon::isSystemTrayAvailable())
{
    connect(&m_tray, &QSystemTrayIcon::activated, this, &StatusItem::activated);
}

StatusItem::~StatusItem()
{
    stopAnimation();
}

std::optional<QRect> StatusItem::iconRect() const
{
    const QRect rect = m_tray.geometry();
    // A missing host, or a host that reports no position (an empty or invalid rectangle), gives no
    // answer.
    if (!m_hostAvailable || !rect.isValid() || rect.isEmpty()) {
        return std::nullopt;
    }
    return rect;
}

QString StatusItem::toolTip() const
{
    return m_description;
}

void StatusItem::setMenu(QMenu* menu)
{
    m_menu = menu;
    m_tray.setContextMenu(menu);
}

void StatusItem::activated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // Control held with the left button asks for the menu, as a right click does.
        if (QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier)) {
            Q_EMIT menuRequested();
        } else {
            Q_EMIT clicked();
        }
        break;
    case QSystemTrayIcon::Context:
        Q_EMIT menuRequested();
        break;
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
}

void StatusItem::show(TunnelIcon::State state)
{
    m_state = state;
    if (state == TunnelIcon::State::Connecting && !Motion::reduced()) {
        makeFrameIcons();
        if (!m_frameIcons->isEmpty()) {
            // A pending timer means the animation already runs, so its frame index and tooltip
            // stay as they are.
            if (m_timer != 0) {
                return;
            }
            m_frameIndex = 0;
            m_description = TunnelIcon::image(state).description;
            m_tray.setToolTip(m_description);
            // The first frame is set at once; the timer then keeps the cycle going.
            nextFrame();
            scheduleFrame();
            if (!m_shown) {
                m_tray.show();
                m_shown = true;
            }
            return;
        }
    }
    stopAnimation();
    const QIcon icon = stillIcon(state);
    // stillIcon() fills the description cache for this state, so reading it after the call always
    // finds an entry.
    m_description = m_stillDescriptions.value(int(state));
    m_tray.setIcon(icon);
    m_tray.setToolTip(m_description);
    if (!m_shown) {
        m_tray.show();
        m_shown = true;
    }
}

void StatusItem::nextFrame()
{
    const QList<QIcon>& frames = *m_frameIcons;
    // The index keeps rising across cycles and is wrapped here; with 8 frames, for example, index
    // 9 shows frame 1.
    m_tray.setIcon(frames.at(int(m_frameIndex % frames.size())));
    ++m_frameIndex;
}

void StatusItem::scheduleFrame()
{
    // Each tick clears the handle before it reschedules, so the handle always names the pending
    // tick and stopAnimation() cancels that one.
    m_timer = TimeSource::shared().after(TunnelIcon::frameIntervalMs, this, [this] {
        m_timer = 0;
        nextFrame();
        scheduleFrame();
    });
}

void StatusItem::stopAnimation()
{
    if (m_timer != 0) {
        TimeSource::shared().cancel(m_timer);
        m_timer = 0;
    }
}

QIcon StatusItem::stillIcon(TunnelIcon::State state)
{
    const auto found = m_stillIcons.constFind(int(state));
    if (found != m_stillIcons.constEnd()) {
        return *found;
    }
    QIcon icon;
    QString description;
    for (const qreal scale : scales) {
        const TunnelIcon::Image drawn = TunnelIcon::image(state, TunnelIcon::menuBarSize, scale);
        icon.addPixmap(trayPixmap(drawn.image));
        // Both scales describe the same state, so the description from the last scale is kept.
        description = drawn.description;
    }
    m_stillDescriptions.insert(int(state), description);
    return *m_stillIcons.insert(int(state), icon);
}

void StatusItem::makeFrameIcons()
{
    if (m_frameIcons) {
        return;
    }
    QList<QIcon> icons;
    const QList<QImage>& small = TunnelIcon::connectingFrames(scales[0]);
    const QList<QImage>& large = TunnelIcon::connectingFrames(scales[1]);
    // Frames are paired by position. A small frame without a large partner gets only its 1x
    // pixmap, and large frames beyond the small count are dropped.
    for (int i = 0; i < small.size(); ++i) {
        QIcon icon;
        icon.addPixmap(trayPixmap(small.at(i)));
        if (i < large.size()) {
            icon.addPixmap(trayPixmap(large.at(i)));
        }
        icons.append(icon);
    }
    m_frameIcons = icons;
}
