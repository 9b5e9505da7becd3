#pragma once

#include "fakes/FakeNetTree.h"
#include "fakes/NetNamespace.h"

#include <memory>

// Two namespaces as a machine with a VPN up sees the world. The client's routes send everything
// into a tun device that goes nowhere (no program holds it), as a tunnel would take it; under
// them stays the default route over a veth link (wire0, 10.77.0.1/24) to the server namespace
// (wire1, 10.77.0.2/24), which owns the peer address 192.0.2.10 outside the link's subnet. A
// probe reaches the peer only by going around the tunnel.
class TunnelledNetwork
{
public:
    static QString clientAddress() { return QStringLiteral("10.77.0.1"); }
    static QString peerAddress() { return QStringLiteral("192.0.2.10"); }
    static QString wire() { return QStringLiteral("wire0"); }
    static QString tunnel() { return QStringLiteral("tun0"); }

    TunnelledNetwork();

    [[nodiscard]] bool ok() const { return m_client->ok() && m_server->ok(); }
    [[nodiscard]] QString error() const { return m_client->ok() ? m_server->error() : m_client->error(); }

    [[nodiscard]] NetNamespace& client() { return *m_client; }
    [[nodiscard]] NetNamespace& server() { return *m_server; }
    // An interface tree in which wire0 is a wired card holding the default route: a veth end has
    // no device behind it, so the live classifier would never call it physical.
    [[nodiscard]] QString netRoot() const { return m_tree.root(); }

    // Packets the client has sent into the tunnel device. Nothing reads the device, so they are
    // counted as dropped; a connect that went into the tunnel shows here. -1 when unreadable.
    [[nodiscard]] qint64 sentIntoTunnel() const;

private:
    std::unique_ptr<NetNamespace> m_client;
    std::unique_ptr<NetNamespace> m_server;
    FakeNetTree m_tree;
};
