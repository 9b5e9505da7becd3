#pragma once

#include "platform/CancelToken.h"
#include "tunnel/NetworkSample.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Clock;

// Samples the machine's networking with iproute2 and NetworkManager's command-line tools, each
// run as a process with an argument list:
//   ip -j -4 route show table all   every IPv4 route of every table (VPNs on Linux often route
//                                   through a table of their own, chosen by a policy rule)
//   ip -j -d addr show              the interfaces, their kind and their addresses
//   nmcli -t -f NAME,TYPE,STATE connection show --active
//                                   the active VPN and WireGuard connections, for the name
// A tool that fails, is missing or times out counts as empty output: nothing seen.
class NetworkSampler
{
public:
    // Runs one tool and gives its standard output (empty on any failure).
    using Runner = std::function<QCoro::Task<QString>(QString path, QStringList arguments, CancelToken token)>;

    struct Tools
    {
        QString ip = QStringLiteral("/bin/ip");
        QString nmcli = QStringLiteral("/usr/bin/nmcli");
    };

    NetworkSampler(Runner run, Tools tools);
    // The system's tools, each run for at most 5 s on `clock`, which must outlive the sampler.
    static NetworkSampler live(Clock& clock);

    // Runs the three tools one after the other.
    QCoro::Task<NetworkSample> sample(CancelToken token = {}) const;

    static QStringList routeArguments();
    static QStringList addressArguments();
    static QStringList serviceArguments();

    // Readers of the tools' output; anything unreadable gives nothing.
    static QList<NetworkSample::Route> parseRoutes(const QString& json);
    static QList<NetworkSample::Interface> parseInterfaces(const QString& json);
    static QList<NetworkSample::Service> parseServices(const QString& terse);

private:
    Runner m_run;
    Tools m_tools;
};
