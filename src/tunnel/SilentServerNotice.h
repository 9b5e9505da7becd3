#pragma once

#include <QString>

#include <optional>

struct BuildInfo;

// What the application says and keeps when it turns the tunnel off because its server stopped
// answering: the texts of the turned-off state and of the notification, the notification's
// identifier, the marker it leaves in the settings, and the small decisions around them.
namespace SilentServerNotice {

// The heading of the turned-off state in the panel and the status menu.
inline const QString title = QStringLiteral("Turned Off");
// The panel's text for the turned-off state.
inline const QString inApp = QStringLiteral("Server stopped answering. Replace it in Settings.");
// The body of the notification.
inline const QString notification = QStringLiteral("Your server stopped answering, which blocked your internet. "
                                                   "Replace it in Settings, or click the power button to try again.");
// "Skerrow turned off": the title of the notification.
QString notificationTitle();
// Identifies the notification, so that a later one takes the place of an earlier one.
inline const QString notificationID = QStringLiteral("skerrow.silent-server");

// The settings key of the marker; its value is the server key of that server.
inline const QString markerKey = QStringLiteral("stoppedForSilentServer");

// The web host outside the tunnel whose port 443 tells whether the internet works.
QString outsideHost(const BuildInfo& info);

// The server key: the address, a colon and the port in decimal ("203.0.113.7:8443").
QString key(const QString& server, int port);

// True exactly when the tunnel is off and the marker names the installed server.
bool showsAtLaunch(const std::optional<QString>& stoppedFor, const std::optional<QString>& serverKey, bool isOn);

// A failed probe counts toward the silent-server clock only while no server is being built and
// the Wi-Fi sign-in does not show.
bool counts(bool building, bool wifiLoginShowing);

} // namespace SilentServerNotice
