#pragma once

#include "pages/SettingsItem.h"
#include "pages/SettingsList.h"
#include "pages/SettingsState.h"
#include "tunnel/SettingsTab.h"
#include "ui/RefreshLater.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class Browser;
class RevealSlot;
class ServerBuilder;
class SettingsTabButton;
class TunnelModel;
class Updates;
struct BuildInfo;

// The settings page of the panel: a bar of three tabs (Server, Devices, App) and under it the
// selected tab's rows. Every row runs one operation of the tunnel model, the builder or the
// updater, or opens another page through a page flag. The selected tab and the App tab's "More"
// section are the tunnel model's, so they survive the page being made anew; the page itself
// keeps only the hover of its tab buttons and the App tab's "copied" confirmation.
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    // What the page reaches beyond the models. Each may be left out; the row that needs it then
    // does nothing.
    struct Services
    {
        // Where the help page and the acknowledgements open, and the build whose help page it is.
        Browser* browser = nullptr;
        const BuildInfo* build = nullptr;
        // Lets the user pick a profile to install; the tunnel model's import flow when absent.
        std::function<void()> importProfile;
        // Puts the diagnostics report on the clipboard.
        SettingsList::Copy copyDiagnostics;
        // Ends the application; QCoreApplication::quit when absent.
        std::function<void()> quit;
        // The acknowledgements file; the shipped NOTICE.txt when empty.
        QString acknowledgements;
    };

    // The tabs of the bar, in order.
    static constexpr std::array<SettingsTab, 3> tabs { SettingsTab::Server, SettingsTab::Devices, SettingsTab::App };

    // The models must outlive the page; `updates` may be null (a build without updates).
    SettingsView(
        TunnelModel& tunnel, ServerBuilder& builder, Updates* updates, Services services, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The models' values the rows depend on, now.
    [[nodiscard]] SettingsState state() const;
    // The list of the selected tab (the one coming in while tabs change).
    [[nodiscard]] SettingsList* list() const;
    [[nodiscard]] SettingsTabButton* tabButton(SettingsTab tab) const;

    // Brings the tab bar and the rows up to the models' state at once.
    void refresh();

private:
    void scheduleRefresh();
    void act(SettingsAction action);

    TunnelModel& m_tunnel;
    ServerBuilder& m_builder;
    Updates* m_updates;
    Services m_services;
    std::array<SettingsTabButton*, 3> m_tabButtons {};
    RevealSlot* m_slot;
    RefreshLater m_refreshLater { this, [this] { refresh(); } };
};
