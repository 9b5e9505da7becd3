/*
 * Connects the tunnel model to the desktop through a status item whose icon follows the model, a
 * floating panel opened from it, and the status menu. setPage and setStatusMenu may come before
 * launch(), which makes the status item and panel, hands them what was set earlier, and wires the
 * model to the icon and to a debounced refit. Every route to showing or hiding the panel (clicks,
 * focus loss, outside links, reopening) goes through openPanel and closePanel, with
 * PanelCloseGuard deciding for clicks and focus loss. The timer id m_refit is shared between
 * scheduling, its callback and the destructor, and is 0 when nothing is pending.
 */
#include "shell/TunnelApp.h"

#include "builder/ServerBuilder.h"
#include "handoff/Handoff.h"
#include "platform/Clipboard.h"
#include "shell/AppLinks.h"
#include "shell/PanelGeometry.h"
#include "shell/PanelWindow.h"
#include "shell/StatusIconState.h"
#include "shell/StatusItem.h"
#include "tunnel/TunnelModel.h"
#include "ui/TimeSource.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

namespace {

// The panel re-measures its page this long after the model's last change, so that a burst of
// changes costs one measurement.
constexpr qint64 refitDelayMs = 30;

} // namespace

TunnelApp::TunnelApp(TunnelModel& model, AppLinks& links, Clipboard& clipboard, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_links(links)
    , m_clipboard(clipboard)
{
}

TunnelApp::~TunnelApp()
{
    // The pending refit's callback captures this, so it is cancelled before the object goes away.
    if (m_refit != 0) {
        TimeSource::shared().cancel(m_refit);
    }
    // The panel is made without a parent, so this object deletes it; a page never handed over is
    // still owned here too.
    delete m_panel;
    delete m_pendingPage;
}

// Once the panel exists the page goes straight to it; before that only the latest page is kept,
// and an earlier one is deleted.
void TunnelApp::setPage(QWidget* page)
{
    if (m_panel) {
        m_panel->setPage(page);
        return;
    }
    delete m_pendingPage;
    m_pendingPage = page;
}

void TunnelApp::launch(bool demo)
{
    // A second call returns here, so no signal is ever connected twice and no second status item
    // or panel is made.
    if (m_launched) {
        return;
    }
    m_launched = true;

    m_statusItem = std::make_unique<StatusItem>();
    connect(m_statusItem.get(), &StatusItem::clicked, this, &TunnelApp::trayClicked);
    connect(m_statusItem.get(), &StatusItem::menuRequested, this, &TunnelApp::showStatusMenu);
    // A menu given by setStatusMenu before the launch reaches the status item only now.
    if (m_menu) {
        m_statusItem->setMenu(m_menu);
    }

    // The icon is drawn once from the current state; the connections below only cover later
    // changes.
    updateIcon();
    connect(&m_model, &TunnelModel::isOnChanged, this, &TunnelApp::updateIcon);
    connect(&m_model, &TunnelModel::warpRunningChanged, this, &TunnelApp::updateIcon);
    connect(&m_model, &TunnelModel::phaseChanged, this, &TunnelApp::updateIcon);
    connect(&m_model, &TunnelModel::otherVPNChanged, this, &TunnelApp::updateIcon);
    // The icon animates while the builder shows its building screen.
    connect(&m_model.builder(), &ServerBuilder::screenChanged, this, &TunnelApp::updateIcon);

    m_panel = new PanelWindow();
    // The pointer is cleared after the hand-over so the destructor does not delete a page the
    // panel now holds.
    if (m_pendingPage) {
        m_panel->setPage(m_pendingPage);
        m_pendingPage = nullptr;
    }
    connect(m_panel, &PanelWindow::focusLost, this, &TunnelApp::panelLostFocus);

    if (!demo) {
        m_links.launchWork();
    }

    // Every model change restarts the refit timer, so a burst of changes ends in a single refit.
    connect(&m_model, &TunnelModel::changed, this, &TunnelApp::scheduleRefit);

    if (!m_statusItem->hostAvailable()) {
        openPanel();
    }
}

// Before launch() the menu is only stored; launch() passes it on.
void TunnelApp::setStatusMenu(QMenu* menu)
{
    m_menu = menu;
    if (m_statusItem) {
        m_statusItem->setMenu(menu);
    }
}

bool TunnelApp::panelVisible() const
{
    return m_panel && m_panel->isVisible();
}

void TunnelApp::updateIcon()
{
    // Before launch() there is no status item, and model changes are not yet connected.
    if (!m_statusItem) {
        return;
    }
    const StatusIconState::Inputs inputs { m_links.building(), m_model.isOn(), m_model.warpRunning(),
        m_model.otherVPN().has_value() };
    m_statusItem->show(StatusIconState::of(inputs, m_model.phase()));
}

void TunnelApp::openPanel()
{
    if (!m_panel) {
        return;
    }
    // Placed before show() and without animation, so the panel first appears already in its place.
    positionPanel(false);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_links.refreshNetwork();
    // While a key is awaited, the clipboard is read at each opening, so a key copied while the
    // panel was hidden is picked up.
    if (m_links.awaitingKey()) {
        m_links.checkClipboard(m_clipboard.text());
    }
}

// Closing also resets the settings and hand-off choices in the model, so the next opening starts
// from the main page.
void TunnelApp::closePanel()
{
    if (m_panel) {
        m_panel->hide();
    }
    m_model.setShowSettings(false);
    m_model.setShowHandoff(false);
    // The scanner stays chosen while the camera's permission prompt is up, so the panel can come
    // back to it.
    if (!m_links.cameraAsking()) {
        m_model.setShowScanner(false);
    }
    m_links.clearHandoffError();
}

void TunnelApp::togglePanel()
{
    if (panelVisible()) {
        closePanel();
    } else {
        openPanel();
    }
}

// The screen under the icon's centre, else the primary screen; the result can still be null when
// there is no screen at all.
QScreen* TunnelApp::panelScreen() const
{
    if (const auto icon = m_statusItem ? m_statusItem->iconRect() : std::nullopt) {
        if (QScreen* screen = QGuiApplication::screenAt(icon->center())) {
            return screen;
        }
    }
    return QGuiApplication::primaryScreen();
}

void TunnelApp::positionPanel(bool animated)
{
    QScreen* screen = panelScreen();
    if (!m_panel || !screen) {
        return;
    }
    // An empty icon rect leaves the panel at the top right of the screen's available area.
    m_panel->fit(screen->availableGeometry(), m_statusItem ? m_statusItem->iconRect() : std::nullopt, animated);
}

void TunnelApp::showStatusMenu()
{
    // The menu and the panel never show together: opening the menu closes the panel first.
    if (panelVisible()) {
        closePanel();
    }
    if (!m_menu || m_menu->isVisible()) {
        return;
    }
    // When the host reports the icon's place, the menu drops from the icon's bottom-left corner.
    if (const auto icon = m_statusItem ? m_statusItem->iconRect() : std::nullopt) {
        m_menu->popup(icon->bottomLeft());
        return;
    }
    QScreen* screen = panelScreen();
    if (!screen) {
        m_menu->popup(QPoint());
        return;
    }
    // Hosts that do not say where the icon is: the menu drops from the top right, where the
    // panel would, with the panel's margin to the screen's edges. The menu fills itself as it
    // opens, so its width is known only once it shows.
    const QRect area = screen->availableGeometry();
    // For example, an area at x 0 and 1920 wide, with a margin of 8, gives right 1912; a hinted
    // width of 200 pops the menu at 1712, and if it then shows 240 wide it is moved to 1672.
    const int right = area.x() + area.width() - PanelGeometry::margin;
    const int top = area.y() + PanelGeometry::margin;
    m_menu->popup(QPoint(right - m_menu->sizeHint().width(), top));
    if (m_menu->isVisible() && m_menu->x() + m_menu->width() != right) {
        m_menu->move(right - m_menu->width(), top);
    }
}

void TunnelApp::openLinks(const QStringList& links)
{
    // Only the first link with the hand-off scheme is used; the scanner and hand-off views are
    // switched off before the receiver gets it.
    const QString prefix = Handoff::scheme + QLatin1Char(':');
    const auto found = std::find_if(
        links.cbegin(), links.cend(), [&prefix](const QString& link) { return link.startsWith(prefix); });
    if (found == links.cend()) {
        return;
    }
    m_model.setShowScanner(false);
    m_model.setShowHandoff(false);
    m_links.receiveHandoff(*found);
    // The panel opens on a later turn of the event loop, and only if by then it exists and is
    // still hidden; before launch() nothing opens.
    QTimer::singleShot(0, this, [this] {
        if (m_panel && !m_panel->isVisible()) {
            openPanel();
        }
    });
}

void TunnelApp::reopen()
{
    if (!panelVisible()) {
        openPanel();
    }
}

void TunnelApp::trayClicked()
{
    // The guard judges from the current time whether this click toggles; when it says no, the
    // click is dropped.
    if (!m_closeGuard.trayClickToggles(TimeSource::shared().now())) {
        return;
    }
    togglePanel();
}

void TunnelApp::panelLostFocus()
{
    // Without a tray host the panel is the only way in: it stays until closed some other way.
    if (!panelVisible() || !m_statusItem || !m_statusItem->hostAvailable()) {
        return;
    }
    // The guard decides from the time, the icon's rect and the cursor's position whether losing
    // focus closes the panel.
    if (m_closeGuard.closesOnFocusLoss(TimeSource::shared().now(), m_statusItem->iconRect(), QCursor::pos())) {
        closePanel();
    }
}

void TunnelApp::scheduleRefit()
{
    // An earlier pending refit is cancelled so only the last change's timer fires.
    if (m_refit != 0) {
        TimeSource::shared().cancel(m_refit);
    }
    m_refit = TimeSource::shared().after(refitDelayMs, this, [this] {
        // Cleared first so the destructor and the next schedule do not cancel an id that has
        // already run.
        m_refit = 0;
        if (panelVisible()) {
            positionPanel(true);
        }
    });
}
