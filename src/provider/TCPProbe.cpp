#include "provider/TCPProbe.h"

#include "platform/HostLookup.h"

#include <sys/socket.h>

namespace TCPProbe {

QCoro::Task<std::optional<QString>> address(QString host, CancelToken token)
{
    const auto found = co_await HostLookup::first(host, AF_INET, token);
    if (!found || found->protocol() != QAbstractSocket::IPv4Protocol) {
        co_return std::nullopt;
    }
    co_return found->toString();
}

TcpConnection::Options parameters(std::optional<QString> via)
{
    TcpConnection::Options options;
    options.interface = std::move(via);
    options.avoidTunnels = true;
    return options;
}

QCoro::Task<std::optional<double>> connectTime(QString host, quint16 port, std::chrono::milliseconds timeout,
    std::optional<QString> via, CancelToken token, Clock* clock)
{
    TcpConnection::Options options = parameters(std::move(via));
    options.timeout = timeout;
    options.token = token;
    options.clock = clock;
    const auto connection = co_await TcpConnection::open(host, port, options);
    if (!connection) {
        co_return std::nullopt;
    }
    co_return static_cast<double>(connection->connectTime().count()) / 1'000'000.0;
}

QCoro::Task<bool> reachable(QString host, quint16 port, int tries, std::optional<QString> via, CancelToken token,
    std::chrono::milliseconds perTry)
{
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (co_await connectTime(host, port, perTry, via, token)) {
            co_return true;
        }
    }
    co_return false;
}

} // namespace TCPProbe
