/*
 * Gives each settings tab its title; Server, the first tab, is also the answer for a value outside
 * the enum.
 */
#include "tunnel/SettingsTab.h"

QString title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::Devices:
        return QStringLiteral("Devices");
    case SettingsTab::App:
        return QStringLiteral("App");
    case SettingsTab::Server:
        break;
    }
    return QStringLiteral("Server");
}
