#include "platform/TcpConnection.h"

#include "platform/Cancelled.h"
#include "platform/Clock.h"
#include "platform/HostLookup.h"
#include "platform/NetworkInterfaces.h"
#include "platform/OnceSlot.h"
#include "platform/TimeLimit.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool toSocketAddress(const QHostAddress& address, quint16 port, sockaddr_storage& storage, socklen_t& length)
{
    std::memset(&storage, 0, sizeof storage);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
        return true;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

} // namespace

TcpConnection::TcpConnection(Private, int descriptor, QHostAddress peer, QString device)
    : m_fd(descriptor)
    , m_peer(std::move(peer))
    , m_device(std::move(device))
{
}

TcpConnection::~TcpConnection()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

QCoro::Task<std::shared_ptr<TcpConnection>> TcpConnection::open(
    QString host, quint16 port, Options options, Clock& clock)
{
    const auto limit = options.timeout;
    const CancelToken token = options.token;
    // The task is made in a statement of its own: g++ 12 destroys a temporary argument (here the
    // closure converted to std::function) twice when the call sits inside the co_await.
    auto racing = withTimeLimit<std::shared_ptr<TcpConnection>>(
        [host, port, options, timer = &clock](
            CancelToken inner) { return establish(host, port, options, timer, inner); },
        limit, token, clock);
    auto result = co_await racing;
    co_return result ? *result : std::shared_ptr<TcpConnection>();
}

QCoro::Task<std::shared_ptr<TcpConnection>> TcpConnection::establish(
    QString host, quint16 port, Options options, Clock* clock, CancelToken token)
{
    QHostAddress address;
    if (!address.setAddress(host)) {
        const auto resolved = co_await HostLookup::first(host, AF_UNSPEC, token);
        if (!resolved) {
            co_return std::shared_ptr<TcpConnection>();
        }
        address = *resolved;
    }

    std::optional<QString> device = options.interface;
    if (!device && options.avoidTunnels) {
        const auto route = NetworkInterfaces::routeTo(address);
        // A lookup without an answer (the routing socket failed, or there is no route) says
        // nothing about the way out, which may well be the tunnel: it fails closed, like a tunnel.
        if (!route || route->tunnel) {
            // Go around the tunnel: out through the real network, as if the tunnel were not up.
            device = options.avoidTunnels->firstPhysical();
            if (!device) {
                co_return std::shared_ptr<TcpConnection>();
            }
        }
    }

    sockaddr_storage peer {};
    socklen_t peerLength = 0;
    if (!toSocketAddress(address, port, peer, peerLength)) {
        co_return std::shared_ptr<TcpConnection>();
    }
    const int fd = ::socket(peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        co_return std::shared_ptr<TcpConnection>();
    }
    auto connection = std::make_shared<TcpConnection>(Private {}, fd, address, device.value_or(QString()));
    if (device) {
        const QByteArray name = device->toUtf8();
        if (name.isEmpty() || name.size() >= IFNAMSIZ
            || ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.constData(), static_cast<socklen_t>(name.size()))
                != 0) {
            // The required interface does not exist (or may not be used): no path.
            co_return std::shared_ptr<TcpConnection>();
        }
    }

    const auto start = clock->monotonic();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), peerLength) != 0) {
        if (errno != EINPROGRESS) {
            co_return std::shared_ptr<TcpConnection>();
        }
        co_await connection->waitUntil(true, token);
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            co_return std::shared_ptr<TcpConnection>();
        }
    }
    const auto seen = clock->monotonic() - start;
    connection->m_connectTime = handshakeTime(fd).value_or(seen);
    co_return connection;
}

std::optional<std::chrono::nanoseconds> TcpConnection::handshakeTime(int descriptor)
{
    // The kernel times the handshake when the SYN-ACK arrives; the event loop may notice the
    // connection much later (an animation frame, a busy slot), and that delay is no part of the
    // path. Its first round-trip sample is the handshake's.
    tcp_info info {};
    socklen_t length = sizeof info;
    if (::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < socklen_t(offsetof(tcp_info, tcpi_rtt) + sizeof info.tcpi_rtt) || info.tcpi_rtt == 0) {
        return std::nullopt;
    }
    return std::chrono::microseconds(info.tcpi_rtt);
}

QCoro::Task<> TcpConnection::waitUntil(bool writable, CancelToken token)
{
    token.throwIfCancelled();
    auto slot = OnceSlot<bool>::make();
    QSocketNotifier notifier(static_cast<qintptr>(m_fd), writable ? QSocketNotifier::Write : QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [slot, &notifier] {
        notifier.setEnabled(false);
        slot->offer(true);
    });
    token.onCancel(&notifier, [slot] { slot->offer(false); });
    if (!co_await slot->wait()) {
        throw Cancelled();
    }
}

QCoro::Task<bool> TcpConnection::write(QByteArray data, CancelToken token)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        token.throwIfCancelled();
        const ssize_t done = ::send(
            m_fd, data.constData() + sent, static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done > 0) {
            sent += done;
        } else if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            co_await waitUntil(true, token);
        } else {
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<std::optional<QByteArray>> TcpConnection::read(qsizetype max, CancelToken token)
{
    QByteArray buffer(max, Qt::Uninitialized);
    for (;;) {
        token.throwIfCancelled();
        const ssize_t got = ::recv(m_fd, buffer.data(), static_cast<size_t>(max), MSG_DONTWAIT);
        if (got >= 0) {
            buffer.truncate(got);
            co_return buffer;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            co_return std::nullopt;
        }
        co_await waitUntil(false, token);
    }
}
