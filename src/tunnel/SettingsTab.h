#pragma once

#include <QString>

#include <array>

// The tabs of the settings page, in the order they are shown.
enum class SettingsTab {
    Server,
    Devices,
    App,
};

inline constexpr std::array<SettingsTab, 3> allSettingsTabs { SettingsTab::Server, SettingsTab::Devices,
    SettingsTab::App };

// The tab's title as the page shows it.
QString title(SettingsTab tab);
