#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What one look at the machine's networking found: the IPv4 routes, the interfaces with their
// IPv4 addresses, and the VPN connections the system's network manager lists. The other-VPN
// rules read this; the live sampler fills it from the system's tools.
struct NetworkSample
{
    struct Route
    {
        // As the routing table names it: "default", "0.0.0.0/1", "10.0.0.0/8", "192.0.2.7".
        QString destination;
        int prefixLength = 32;
        QString device;

        friend bool operator==(const Route&, const Route&) = default;
    };

    struct Interface
    {
        QString name;
        // A point-to-point or tunnel device (tun/tap, WireGuard, PPP, IP-in-IP, GRE): the kind
        // of interface a VPN puts in the way.
        bool tunnel = false;
        // IPv4 addresses in dotted-decimal form.
        QStringList addresses;

        friend bool operator==(const Interface&, const Interface&) = default;
    };

    struct Service
    {
        QString name;
        bool connected = false;

        friend bool operator==(const Service&, const Service&) = default;
    };

    QList<Route> routes;
    QList<Interface> interfaces;
    QList<Service> services;

    friend bool operator==(const NetworkSample&, const NetworkSample&) = default;
};
