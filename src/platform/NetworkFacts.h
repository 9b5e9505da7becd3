#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The machine's basic network facts, as the diagnostics report gives them: the interface of the
// default route, whether IPv4 and IPv6 have a default route at all, and the DNS servers in the
// resolver's order. Read from the files the kernel and the resolver keep ("proc/net/route",
// "proc/net/ipv6_route", "etc/resolv.conf" under a root folder: "/" live, canned files in tests).
// Never fails: a file that cannot be read tells nothing.
class NetworkFacts
{
public:
    struct Facts
    {
        // The interface of the best default route, IPv4 first.
        std::optional<QString> primary;
        bool ipv4 = false;
        bool ipv6 = false;
        QStringList dns;

        friend bool operator==(const Facts&, const Facts&) = default;
    };

    explicit NetworkFacts(QString root);

    [[nodiscard]] Facts read() const;

    // The device of the default route with the lowest metric in the kernel's IPv4 route table
    // text; none without one.
    static std::optional<QString> defaultRouteIPv4(const QString& procNetRoute);
    // The same for the IPv6 table text; the kernel's unreachable default route on loopback does
    // not count.
    static std::optional<QString> defaultRouteIPv6(const QString& ipv6Route);
    // The "nameserver" addresses of a resolver configuration, in order.
    static QStringList nameservers(const QString& resolvConf);

    // The computer's name (its host name); none when it has none.
    static std::optional<QString> computerName();

private:
    [[nodiscard]] QString text(const QString& relative) const;

    QString m_root;
};
