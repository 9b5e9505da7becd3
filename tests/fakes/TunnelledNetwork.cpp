/*
 * Builds the two namespaces, the veth link between them, their addresses, a tun device on the
 * client side and the client's routes. It also builds an interface tree that describes wire0 as a
 * card carrying the default route. Whether each step succeeded is left to the namespaces, and ok()
 * and error() report on them.
 */
#include "fakes/TunnelledNetwork.h"

TunnelledNetwork::TunnelledNetwork()
    : m_client(std::make_unique<NetNamespace>(QStringLiteral("client")))
    , m_server(std::make_unique<NetNamespace>(QStringLiteral("server")))
{
    auto& c = *m_client;
    auto& s = *m_server;
    const auto words = [](const char* line) { return QString::fromLatin1(line).split(QLatin1Char(' ')); };
    c.linkTo(s, wire(), QStringLiteral("wire1"));
    c.ip(words("addr add 10.77.0.1/24 dev wire0"));
    c.ip(words("link set wire0 up"));
    s.ip(words("addr add 10.77.0.2/24 dev wire1"));
    s.ip(words("link set wire1 up"));
    s.ip(words("addr add 192.0.2.10/32 dev lo"));
    c.exec(words("ip tuntap add mode tun name tun0"));
    c.ip(words("addr add 172.19.0.1/30 dev tun0"));
    c.ip(words("link set tun0 up"));
    c.ip(words("route add default via 10.77.0.2 dev wire0 metric 100"));
    // The two halves of the address space, as VPN clients install them over the default route.
    c.ip(words("route add 0.0.0.0/1 dev tun0"));
    c.ip(words("route add 128.0.0.0/1 dev tun0"));

    FakeNetTree::Interface card;
    card.name = wire();
    card.index = 2;
    m_tree.add(card);
    m_tree.addDefaultRoute(wire(), 100);
}

qint64 TunnelledNetwork::sentIntoTunnel() const
{
    qint64 total = 0;
    // Sums the two counters read from sysfs inside the client namespace. If either one fails to
    // read or does not parse, the result is -1.
    for (const char* counter : { "tx_packets", "tx_dropped" }) {
        const auto run = m_client->run(QStringLiteral("cat"),
            { QStringLiteral("/sys/class/net/%1/statistics/%2").arg(tunnel(), QLatin1String(counter)) });
        bool ok = false;
        const qint64 value = run.out.trimmed().toLongLong(&ok);
        if (run.exitCode != 0 || !ok) {
            return -1;
        }
        total += value;
    }
    return total;
}
