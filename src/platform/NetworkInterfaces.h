#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

// The machine's network interfaces as the outside probes see them: which ones are a real Wi-Fi
// or wired Ethernet device, and which device the kernel would send a connection through. A probe
// that must measure the network outside the tunnel binds to a physical interface, and one that
// lets the kernel choose its way still refuses to go through a tunnel device.
class NetworkInterfaces
{
public:
    // `root` is the folder under which "sys/class/net" and "proc/net/route" are read; the live
    // table (LiveServices) reads "/", tests hand in a fake tree.
    explicit NetworkInterfaces(QString root);

    [[nodiscard]] const QString& root() const { return m_root; }

    // Up Wi-Fi and wired Ethernet interfaces with a real device behind them: those with a
    // default route in the main table first (best metric first), the others in index order. Tunnels, WireGuard, veth
    // pairs, bridges (docker's included), ports enslaved to a bridge or bond, mobile broadband
    // modems and loopback never count.
    [[nodiscard]] QStringList physical() const;
    [[nodiscard]] std::optional<QString> firstPhysical() const;

    struct Route
    {
        int index = 0;
        QString device;
        // A point-to-point or tunnel device (tun/tap, WireGuard, PPP, IP-in-IP and GRE tunnels):
        // the kind of interface a VPN puts in the way.
        bool tunnel = false;
    };
    // Asks the kernel (netlink, in the calling thread's network namespace) which device it would
    // use for a connection from this process to `destination`; none when there is no route or the
    // kernel could not be asked (its routing socket failed or did not answer). The
    // kernel answers within the request itself, so this never waits on the network.
    static std::optional<Route> routeTo(const QHostAddress& destination);

private:
    // Devices of the main table's default routes, best metric first.
    [[nodiscard]] QStringList defaultRouteDevices() const;
    [[nodiscard]] bool isPhysical(const QString& name) const;

    QString m_root;
};
