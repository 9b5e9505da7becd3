/*
 * Builds the settings page and keeps it in step with the tunnel model, the builder and the
 * optional updater. Any change of those models, or of the shown list's copied flag, schedules a
 * refresh. Refresh reads a SettingsState, marks the selected and badged tab buttons, has the
 * reveal slot show the selected tab's list and hands it the rows built for that state. Rows call
 * act, which turns each action into model calls or services.
 */
#include "pages/SettingsView.h"

#include "builder/ServerBuilder.h"
#include "pages/SettingsRows.h"
#include "pages/SettingsTabButton.h"
#include "platform/Brand.h"
#include "platform/Browser.h"
#include "platform/Resources.h"
#include "platform/Updates.h"
#include "tunnel/TunnelModel.h"
#include "ui/RevealSlot.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// One key per tab, used both as the reveal slot's key and in the object names of buttons and
// lists. Any value outside the listed cases counts as Server.
QString key(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::Devices:
        return QStringLiteral("devices");
    case SettingsTab::App:
        return QStringLiteral("app");
    case SettingsTab::Server:
        break;
    }
    return QStringLiteral("server");
}

} // namespace

SettingsView::SettingsView(
    TunnelModel& tunnel, ServerBuilder& builder, Updates* updates, Services services, QWidget* parent)
    : QWidget(parent)
    , m_tunnel(tunnel)
    , m_builder(builder)
    , m_updates(updates)
    , m_services(std::move(services))
    , m_slot(new RevealSlot)
{
    setObjectName(QStringLiteral("page.settings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("settings.tabs"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 8, 10, 4);
    row->setSpacing(4);
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        const SettingsTab tab = tabs[index];
        TunnelModel* model = &m_tunnel;
        // A click only asks the model for the tab; the selection appears once the model's change
        // reaches refresh.
        auto* button = new SettingsTabButton(tab, [model, tab] { model->setSettingsTab(tab); });
        button->setObjectName(QStringLiteral("settings.tab.") + key(tab));
        row->addWidget(button, 1);
        m_tabButtons[index] = button;
    }
    column->addWidget(bar);

    m_slot->setObjectName(QStringLiteral("settings.slot"));
    column->addWidget(m_slot);

    connect(&m_tunnel, &TunnelModel::changed, this, &SettingsView::scheduleRefresh);
    connect(&m_builder, &ServerBuilder::changed, this, &SettingsView::scheduleRefresh);
    if (m_updates) {
        connect(m_updates, &Updates::changed, this, &SettingsView::scheduleRefresh);
    }
    // A first refresh fills the bar and the rows without waiting for a model change.
    refresh();
}

SettingsView::~SettingsView() = default;

SettingsState SettingsView::state() const
{
    SettingsState s;
    s.isOn = m_tunnel.isOn();
    s.installed = m_tunnel.server().has_value();
    s.setupOpen = m_builder.screen().has_value();
    const auto& managed = m_builder.managed();
    s.managed = managed.has_value();
    // kept is false whenever the builder manages no server.
    s.kept = managed && managed->kept();
    s.canKeep = m_builder.canKeep();
    s.interviewing = m_tunnel.interviewing();
    s.helperInstalled = m_tunnel.helperInstalled();
    s.openAtLogin = m_tunnel.openAtLogin();
    s.showsMore = m_tunnel.settingsShowsMore();
    // Without an updater all update fields keep their defaults, so the updates row never shows.
    if (m_updates) {
        s.updatesEnabled = m_updates->enabled();
        s.canCheckForUpdates = m_updates->canCheck();
        s.pendingUpdate = m_updates->pending();
    }
    const SettingsList* shown = list();
    // Read from the list in the slot; with no list, the state is not copied.
    s.diagnosticsCopied = shown && shown->diagnosticsCopied();
    return s;
}

SettingsList* SettingsView::list() const
{
    // Null when the slot holds nothing or something other than a SettingsList.
    return qobject_cast<SettingsList*>(m_slot->content());
}

SettingsTabButton* SettingsView::tabButton(SettingsTab tab) const
{
    for (SettingsTabButton* button : m_tabButtons) {
        if (button->tab() == tab) {
            return button;
        }
    }
    return nullptr;
}

void SettingsView::scheduleRefresh()
{
    m_refreshLater.schedule();
}

void SettingsView::refresh()
{
    // A direct refresh drops a scheduled one, since it already brings everything up to date.
    m_refreshLater.cancel();
    const SettingsTab selected = m_tunnel.settingsTab();
    // Only the App tab carries the dot, and only while the updater has a pending version.
    const bool badge = m_updates && m_updates->pending().has_value();
    for (SettingsTabButton* button : m_tabButtons) {
        button->setSelected(button->tab() == selected);
        button->setBadge(button->tab() == SettingsTab::App && badge);
    }

    // The factory wires a new list to act and to the copy service, and connects its copied signal
    // to a refresh so the diagnostics row's title follows.
    auto* shown = m_slot->show<SettingsList>(key(selected), [this, selected] {
        auto* made = new SettingsList(
            selected, [this](SettingsAction action) { act(action); }, m_services.copyDiagnostics);
        made->setObjectName(QStringLiteral("settings.") + key(selected));
        connect(made, &SettingsList::diagnosticsCopiedChanged, this, &SettingsView::scheduleRefresh);
        return made;
    });
    // state() runs after show, so it reads the copied flag of the list now in the slot.
    shown->setItems(SettingsRows::build(selected, state()));
}

void SettingsView::act(SettingsAction action)
{
    // Opening another page may close this one, and an alert may run events meanwhile: every
    // action ends with its model call and touches nothing of the page afterwards.
    TunnelModel& tunnel = m_tunnel;
    ServerBuilder& builder = m_builder;
    switch (action) {
    case SettingsAction::SwitchToFastestProtocol:
        tunnel.switchToFastestProtocol();
        return;
    case SettingsAction::ReplaceServer:
        tunnel.setShowSettings(false);
        tunnel.setShowHandoff(false);
        builder.beginReplace();
        return;
    case SettingsAction::ToggleKeep: {
        const auto& managed = builder.managed();
        // Inverts the current keep setting; with no managed server it asks to keep.
        builder.setKeep(!(managed && managed->kept()));
        return;
    }
    case SettingsAction::SetUpNewServer:
        tunnel.setShowSettings(false);
        tunnel.setShowHandoff(false);
        builder.begin();
        return;
    case SettingsAction::SetUpServer:
        tunnel.setShowSettings(false);
        builder.begin();
        return;
    case SettingsAction::ChangeProfile:
    case SettingsAction::ImportProfile: {
        // Copied to a local before the call, like the model references above, so the call needs
        // nothing of the page.
        const std::function<void()> import = m_services.importProfile;
        if (import) {
            import();
        } else {
            tunnel.importProfile();
        }
        return;
    }
    case SettingsAction::AddIPhone:
        tunnel.setShowSettings(false);
        tunnel.setShowHandoff(true);
        return;
    case SettingsAction::ScanFromIPhone:
        tunnel.setShowSettings(false);
        tunnel.setShowHandoff(false);
        tunnel.setShowScanner(true);
        return;
    case SettingsAction::Help:
        // Both a browser and build info are needed; without either the row does nothing.
        if (m_services.browser && m_services.build) {
            m_services.browser->open(Brand::helpURL(*m_services.build));
        }
        return;
    case SettingsAction::CheckForUpdates: {
        // Read before hiding the settings, which may close the page.
        Updates* updates = m_updates;
        tunnel.setShowSettings(false);
        if (updates) {
            updates->check();
        }
        return;
    }
    case SettingsAction::ToggleOpenAtLogin:
        tunnel.setOpenAtLogin(!tunnel.openAtLogin());
        return;
    case SettingsAction::CopyDiagnostics:
        // The list runs the copy itself: the confirmation is its own.
        return;
    case SettingsAction::ToggleMore:
        tunnel.setSettingsShowsMore(!tunnel.settingsShowsMore());
        return;
    case SettingsAction::Acknowledgements: {
        // An empty path falls back to the shipped NOTICE.txt. Nothing opens without a browser or
        // when the path is not a regular file.
        const QString file = m_services.acknowledgements.isEmpty() ? Resources::path(QStringLiteral("NOTICE.txt"))
                                                                   : m_services.acknowledgements;
        if (m_services.browser && QFileInfo(file).isFile()) {
            m_services.browser->open(QUrl::fromLocalFile(file));
        }
        return;
    }
    case SettingsAction::RemoveHelper:
        tunnel.uninstall();
        return;
    case SettingsAction::Quit: {
        // The same local copy as for import. Without a quit service the application's event loop
        // is told to quit.
        const std::function<void()> quit = m_services.quit;
        if (quit) {
            quit();
        } else {
            QCoreApplication::quit();
        }
        return;
    }
    }
}
