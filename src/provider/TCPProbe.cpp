/*
 * Resolves host names and times TCP connects for the probes declared alongside. `parameters` turns
 * an optional interface and the interface list into connection options. `connectTime` adds the
 * time-out and token to those options, opens one connection and converts its connect time.
 * `reachable` repeats `connectTime` until one succeeds or the tries run out.
 */
#include "provider/TCPProbe.h"

#include "platform/HostLookup.h"

#include <sys/socket.h>

namespace TCPProbe {

QCoro::Task<std::optional<QString>> address(QString host, CancelToken token)
{
    const auto found = co_await HostLookup::first(host, AF_INET, token);
    // AF_INET is asked for, but the answer's protocol is checked again, so anything but an IPv4
    // address gives none.
    if (!found || found->protocol() != QAbstractSocket::IPv4Protocol) {
        co_return std::nullopt;
    }
    co_return found->toString();
}

TcpConnection::Options parameters(std::optional<QString> via, NetworkInterfaces interfaces)
{
    TcpConnection::Options options;
    options.interface = std::move(via);
    options.avoidTunnels = std::move(interfaces);
    return options;
}

QCoro::Task<std::optional<double>> connectTime(Clock& clock, NetworkInterfaces interfaces, QString host, quint16 port,
    std::chrono::milliseconds timeout, std::optional<QString> via, CancelToken token)
{
    TcpConnection::Options options = parameters(std::move(via), std::move(interfaces));
    options.timeout = timeout;
    options.token = token;
    const auto connection = co_await TcpConnection::open(host, port, options, clock);
    if (!connection) {
        co_return std::nullopt;
    }
    // The count is divided by a million, so a count of 2'500'000 gives 2.5.
    co_return static_cast<double>(connection->connectTime().count()) / 1'000'000.0;
}

QCoro::Task<bool> reachable(Clock& clock, NetworkInterfaces interfaces, QString host, quint16 port, int tries,
    std::optional<QString> via, CancelToken token, std::chrono::milliseconds perTry)
{
    for (int attempt = 0; attempt < tries; ++attempt) {
        // Each try waits for the one before it and gets its own `perTry`. With the defaults, an
        // unreachable host takes up to 3 × 5 s = 15 s before false.
        if (co_await connectTime(clock, interfaces, host, port, perTry, via, token)) {
            co_return true;
        }
    }
    co_return false;
}

} // namespace TCPProbe
