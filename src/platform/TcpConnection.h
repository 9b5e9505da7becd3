#pragma once

#include "platform/CancelToken.h"
#include "platform/NetworkInterfaces.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class Clock;

// One TCP connection made and used without blocking the event loop: a non-blocking socket,
// optionally tied to one network interface (SO_BINDTODEVICE), watched by the loop. Closing
// happens when the last owner lets go.
class TcpConnection
{
public:
    struct Options
    {
        // The one interface the connection may use; with it, no other path is tried.
        std::optional<QString> interface;
        // Without an interface, and with this table: never let the kernel send the connection
        // through a tunnel device. When its route leads into one, or the route cannot be learnt,
        // the connection is tied to the table's first physical interface instead, and fails when
        // there is none.
        std::optional<NetworkInterfaces> avoidTunnels;
        // Covers resolving `host`, choosing the way out and the handshake.
        std::chrono::milliseconds timeout { 5000 };
        CancelToken token;
    };

    // The established connection, or null when the name does not resolve, no path exists, the
    // peer refuses or resets, or the time-out passes first. A connect that completes after the
    // time-out is closed unseen. Throws Cancelled when `options.token` is cancelled first.
    // `clock` times the time-out and the handshake; it must outlive the call.
    static QCoro::Task<std::shared_ptr<TcpConnection>> open(QString host, quint16 port, Options options, Clock& clock);

    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // The handshake's round trip (SYN to SYN-ACK) as the kernel timed it, so the figure does not
    // depend on when the event loop got round to noticing the connection. Where the kernel has no
    // figure (a SYN sent again, when it cannot tell which one was answered), the time from the
    // start of the handshake until it was seen complete, on the monotonic clock.
    [[nodiscard]] std::chrono::nanoseconds connectTime() const { return m_connectTime; }
    // The interface the socket is tied to; empty when the kernel chose.
    [[nodiscard]] QString device() const { return m_device; }
    [[nodiscard]] QHostAddress peer() const { return m_peer; }

    // Sends every byte; false when the connection fails first. Throws Cancelled on `token`.
    QCoro::Task<bool> write(QByteArray data, CancelToken token);
    // Up to `max` bytes as soon as some arrive; empty when the peer has closed its side; none on
    // an error (reset). Throws Cancelled on `token`.
    QCoro::Task<std::optional<QByteArray>> read(qsizetype max, CancelToken token);

private:
    struct Private
    {
    };

public:
    TcpConnection(Private, int descriptor, QHostAddress peer, QString device);

private:
    static QCoro::Task<std::shared_ptr<TcpConnection>> establish(
        QString host, quint16 port, Options options, Clock* clock, CancelToken token);
    QCoro::Task<> waitUntil(bool writable, CancelToken token);
    // The kernel's round-trip figure of a connected socket, none when it has none.
    static std::optional<std::chrono::nanoseconds> handshakeTime(int descriptor);

    int m_fd;
    QHostAddress m_peer;
    QString m_device;
    std::chrono::nanoseconds m_connectTime { 0 };
};
