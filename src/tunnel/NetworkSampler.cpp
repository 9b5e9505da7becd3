/*
 * Builds one NetworkSample by running the ip tool twice and nmcli once, then turning each tool's
 * text into routes, interfaces and VPN services. sample() hands copies of the runner and tool
 * paths to a free coroutine, which awaits each tool in turn and parses its output before starting
 * the next. live() builds the runner that starts each tool as a process under a time limit on the
 * given clock. The parsers are static and keep no state, so recorded output can be fed to them
 * directly; unreadable JSON or terse text gives empty lists, not errors.
 */
#include "tunnel/NetworkSampler.h"

#include "platform/Shell.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace std::chrono_literals;

namespace {

// Applied to each of the three runs separately, so one sample waits on the tools for at most about
// three times this.
constexpr auto toolLimit = 5s;

QJsonArray arrayIn(const QString& json)
{
    // Text that is not a JSON array, including the empty output of a failed tool, gives an empty
    // array, so the loops over it do nothing.
    return QJsonDocument::fromJson(json.toUtf8()).array();
}

// "default" is 0, "a.b.c.d/n" is n, a plain address is a host route.
std::optional<int> prefixLength(const QString& destination)
{
    if (destination == QLatin1String("default")) {
        return 0;
    }
    const QStringList pieces = destination.split(QLatin1Char('/'));
    if (pieces.size() == 1) {
        return 32;
    }
    bool ok = false;
    const int length = pieces.at(1).toInt(&ok, 10);
    if (pieces.size() != 2 || !ok || length < 0 || length > 32) {
        return std::nullopt;
    }
    return length;
}

// One escaped terse line of nmcli: fields split at ":", with "\:" and "\\" standing for the
// characters themselves.
QStringList terseFields(const QString& line)
{
    QStringList fields;
    QString field;
    // Example: the line "Home\: VPN:vpn:activated" gives the three fields "Home: VPN", "vpn" and
    // "activated". A backslash as the very last character has nothing to escape and is kept as it
    // is.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            field.append(line.at(++i));
        } else if (c == QLatin1Char(':')) {
            fields.append(field);
            field.clear();
        } else {
            field.append(c);
        }
    }
    // The last field has no colon after it, so it is added once the loop ends; an empty line
    // therefore gives one empty field.
    fields.append(field);
    return fields;
}

// Takes the runner, paths and token by value so they live in the coroutine frame across every
// wait. Each tool's output is awaited and parsed before the next tool is asked for, so the three
// never overlap.
QCoro::Task<NetworkSample> sampleWith(NetworkSampler::Runner run, NetworkSampler::Tools tools, CancelToken token)
{
    NetworkSample sample;
    auto routes = run(tools.ip, NetworkSampler::routeArguments(), token);
    sample.routes = NetworkSampler::parseRoutes(co_await routes);
    auto addresses = run(tools.ip, NetworkSampler::addressArguments(), token);
    sample.interfaces = NetworkSampler::parseInterfaces(co_await addresses);
    auto services = run(tools.nmcli, NetworkSampler::serviceArguments(), token);
    sample.services = NetworkSampler::parseServices(co_await services);
    co_return sample;
}

} // namespace

NetworkSampler::NetworkSampler(Runner run, Tools tools)
    : m_run(std::move(run))
    , m_tools(std::move(tools))
{
}

NetworkSampler NetworkSampler::live(Clock& clock)
{
    // The runner keeps only a pointer to the clock, so this sampler and every copy of it rely on
    // that clock outliving them; Tools {} gives the default tool paths.
    Clock* time = &clock;
    return NetworkSampler(
        [time](QString path, QStringList arguments, CancelToken token) {
            return Shell::output(std::move(path), std::move(arguments), toolLimit, *time, std::move(token));
        },
        Tools {});
}

QCoro::Task<NetworkSample> NetworkSampler::sample(CancelToken token) const
{
    // The coroutine works on copies, so that it never touches this object after a wait.
    return sampleWith(m_run, m_tools, std::move(token));
}

QStringList NetworkSampler::routeArguments()
{
    return { QStringLiteral("-j"), QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"),
        QStringLiteral("table"), QStringLiteral("all") };
}

QStringList NetworkSampler::addressArguments()
{
    return { QStringLiteral("-j"), QStringLiteral("-d"), QStringLiteral("addr"), QStringLiteral("show") };
}

QStringList NetworkSampler::serviceArguments()
{
    // -t asks for the colon-separated, backslash-escaped lines that terseFields splits, and the
    // three fields named here are the three parseServices expects, in this order.
    return { QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME,TYPE,STATE"),
        QStringLiteral("connection"), QStringLiteral("show"), QStringLiteral("--active") };
}

// Each usable route becomes one Route per device it leads to; a route with no readable destination
// or no named device adds nothing.
QList<NetworkSample::Route> NetworkSampler::parseRoutes(const QString& json)
{
    QList<NetworkSample::Route> routes;
    for (const auto& entry : arrayIn(json)) {
        const QJsonObject route = entry.toObject();
        // Local, broadcast, blackhole, unreachable and the like carry no traffic anywhere; the
        // kernel's "local" table holds only such routes.
        const QString type = route.value(QLatin1String("type")).toString(QStringLiteral("unicast"));
        if (type != QLatin1String("unicast")
            || route.value(QLatin1String("table")).toString() == QLatin1String("local")) {
            continue;
        }
        const QString destination = route.value(QLatin1String("dst")).toString();
        const auto length = prefixLength(destination);
        if (destination.isEmpty() || !length) {
            continue;
        }
        QStringList devices;
        if (route.contains(QLatin1String("dev"))) {
            devices.append(route.value(QLatin1String("dev")).toString());
        }
        // A route over several paths names a device per path.
        for (const auto& hop : route.value(QLatin1String("nexthops")).toArray()) {
            devices.append(hop.toObject().value(QLatin1String("dev")).toString());
        }
        // A route over two paths through wg0 and eth0 yields two Routes with the same destination
        // and length; hops without a device name are skipped.
        for (const QString& device : std::as_const(devices)) {
            if (!device.isEmpty()) {
                routes.append({ destination, *length, device });
            }
        }
    }
    return routes;
}

QList<NetworkSample::Interface> NetworkSampler::parseInterfaces(const QString& json)
{
    QList<NetworkSample::Interface> interfaces;
    for (const auto& entry : arrayIn(json)) {
        const QJsonObject link = entry.toObject();
        NetworkSample::Interface interface;
        interface.name = link.value(QLatin1String("ifname")).toString();
        // An entry without an interface name could never match a route's device, so it is left
        // out.
        if (interface.name.isEmpty()) {
            continue;
        }
        const QString type = link.value(QLatin1String("link_type")).toString();
        const QString kind
            = link.value(QLatin1String("linkinfo")).toObject().value(QLatin1String("info_kind")).toString();
        // The same rule the probes use to stay out of tunnels: anything but an Ethernet-like or
        // loopback device, and tun/tap or WireGuard devices whatever they present themselves as.
        interface.tunnel = (type != QLatin1String("ether") && type != QLatin1String("loopback"))
            || kind == QLatin1String("tun") || kind == QLatin1String("wireguard");
        // Only IPv4 ("inet") entries are kept, as their "local" text; an interface with none is
        // still listed with an empty list, so its tunnel flag still counts.
        for (const auto& address : link.value(QLatin1String("addr_info")).toArray()) {
            const QJsonObject info = address.toObject();
            if (info.value(QLatin1String("family")).toString() == QLatin1String("inet")) {
                interface.addresses.append(info.value(QLatin1String("local")).toString());
            }
        }
        interfaces.append(interface);
    }
    return interfaces;
}

QList<NetworkSample::Service> NetworkSampler::parseServices(const QString& terse)
{
    QList<NetworkSample::Service> services;
    // Empty lines, such as the one after a final newline, are skipped before splitting.
    const QStringList lines = terse.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = terseFields(line);
        // A line that does not split into exactly three fields is skipped rather than guessed at.
        if (fields.size() != 3) {
            continue;
        }
        const QString& type = fields.at(1);
        // Only connections of type "vpn" or "wireguard" are kept; Wi-Fi, Ethernet and other active
        // connections are ignored.
        if (type != QLatin1String("vpn") && type != QLatin1String("wireguard")) {
            continue;
        }
        // Connected only in the "activated" state, so a listed connection that is still
        // "activating" counts as not connected.
        services.append({ fields.at(0), fields.at(2) == QLatin1String("activated") });
    }
    return services;
}
