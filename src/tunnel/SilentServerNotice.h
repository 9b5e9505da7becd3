#pragma once

#include <QString>

#include <optional>

// The marker the model leaves in the settings when it turned the tunnel off because its server
// stopped answering, and how the launch decides to show that state again.
namespace SilentServerNotice {

// The settings key of the marker; its value is the server key of that server.
inline const QString markerKey = QStringLiteral("stoppedForSilentServer");

// The server key: the address, a colon and the port in decimal ("203.0.113.7:8443").
QString key(const QString& server, int port);

// True exactly when the tunnel is off and the marker names the installed server.
bool showsAtLaunch(const std::optional<QString>& stoppedFor, const std::optional<QString>& serverKey, bool isOn);

} // namespace SilentServerNotice
