#pragma once

#include <QString>

#include <optional>

// What the settings page's rows depend on, read from the models in one go. Plain values, so the
// rows follow from them alone.
struct SettingsState
{
    // The tunnel is switched on.
    bool isOn = false;
    // A server profile is installed (the helper reports a server).
    bool installed = false;
    // The builder shows a set-up screen.
    bool setupOpen = false;
    // The builder looks after a server of its own.
    bool managed = false;
    // That server is to survive its replacement.
    bool kept = false;
    // The builder could keep its server.
    bool canKeep = false;
    // The first-launch interview fills the panel's main slot.
    bool interviewing = false;
    // The helper is installed with a server (its files, not the model's view of them).
    bool helperInstalled = false;
    bool openAtLogin = false;
    // The App tab's extra section is open.
    bool showsMore = false;
    // Updating is switched on for this run, a check may be started now, and the version a
    // scheduled check left to announce.
    bool updatesEnabled = false;
    bool canCheckForUpdates = false;
    std::optional<QString> pendingUpdate;
    // The App tab confirms a diagnostics copy.
    bool diagnosticsCopied = false;
};
