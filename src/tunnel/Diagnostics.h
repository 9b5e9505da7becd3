#pragma once

#include "platform/NetworkFacts.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The short plain-text report the user copies from the settings page when something goes wrong:
// which versions run, what the helper reports, what the tunnel does, the last error, the
// measured protocol delays, the installed server, WARP, another VPN, the Wi-Fi sign-in and the
// machine's network facts. The application writes no log; this is its only diagnostic output.
struct Diagnostics
{
    using Network = NetworkFacts::Facts;

    QDateTime date;
    // The application's version and build, "1.4 (12)".
    QString app;
    // The operating system as it names itself: its kind ("Linux") and its version text.
    QString systemName;
    QString system;
    QString helper;
    // Switch position, phase and route mode in one line.
    QString tunnel;
    std::optional<QString> lastError;
    // Delay in milliseconds per outbound name.
    QMap<QString, int> protocols;
    std::optional<QString> server;
    bool warp = false;
    std::optional<QString> otherVPN;
    std::optional<QString> wifiLogin;
    Network network;

    // The report: 13 lines, no line feed after the last.
    [[nodiscard]] QString text() const;

    // A copy in which every occurrence of each secret (of at least four characters) in a text
    // field, in whatever letter case, is replaced by "[hidden]".
    [[nodiscard]] Diagnostics withoutSecrets(const QStringList& secrets) const;

    // The kind of operating system that runs the application ("Linux"), and its version text.
    static QString currentSystemName();
    static QString currentSystem();
};
