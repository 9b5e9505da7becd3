#pragma once

#include "platform/CancelToken.h"

#include <QCoroTask>
#include <QString>

class Clock;

// Cloudflare WARP's command-line tool: whether WARP is connected, and asking it to disconnect.
// While WARP is connected its firewall refuses the connection to the user's server.
class Warp
{
public:
    // `cli` is the tool's path; it is run directly, never looked up in a search path. `clock`
    // times each run's limit and must outlive this object.
    Warp(QString cli, Clock& clock);

    // Where the tool is installed on this system.
    static QString livePath();

    // Connected or connecting. False without running anything when the tool is not installed,
    // and false when it does not answer within 5 s.
    QCoro::Task<bool> isConnected(CancelToken token = {}) const;
    // Asks WARP to disconnect; the answer is not looked at.
    QCoro::Task<> disconnect(CancelToken token = {}) const;

    // The rule applied to the status output, case-sensitive: "Connected" without
    // "Disconnected", or "Connecting" anywhere.
    static bool connectedIn(const QString& status);

private:
    QString m_cli;
    Clock* m_clock;
};
