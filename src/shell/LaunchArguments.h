#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the launch arguments ask for: a demonstration state ("--demo-state=<name>", the first one
// decides), and the panel, the status menu or the settings page opening by themselves after
// fixed delays ("--popover", "--menu", "--demo-settings"), light or dark with a demonstration
// ("--light", "--dark"). Each flag is a whole argument.
struct LaunchArguments
{
    // Delays from the launch, in milliseconds.
    static constexpr int popoverDelayMs = 1000;
    static constexpr int menuDelayMs = 4000;
    static constexpr int settingsOpenMs = 3000;
    static constexpr int settingsCloseMs = 6000;
    static constexpr int demoPanelDelayMs = 1000;

    static const QString demoPrefix; // "--demo-state="

    std::optional<QString> demoState;
    bool popover = false;
    bool menu = false;
    bool demoSettings = false;
    bool light = false;
    bool dark = false;

    [[nodiscard]] static LaunchArguments parse(const QStringList& arguments);
};
