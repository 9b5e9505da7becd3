#pragma once

#include "platform/CancelToken.h"
#include "platform/NetworkInterfaces.h"
#include "platform/TcpConnection.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

class Clock;

// TCP probes of hosts outside the tunnel: name resolution, one timed connect and a reachability
// check. None of them fails: a failure is an answer (none, false). A cancelled token throws
// Cancelled, which is the caller giving up, not a failure of the probe. The connects are timed on
// `clock`, which must outlive the call, and go around a tunnel to a physical interface of
// `interfaces`.
namespace TCPProbe {

// The host's first IPv4 address in dotted-decimal form.
QCoro::Task<std::optional<QString>> address(QString host, CancelToken token = {});

// Milliseconds (with a fraction) until one TCP connection is established; none on failure or
// time-out. The connection is closed as soon as the answer is in.
QCoro::Task<std::optional<double>> connectTime(Clock& clock, NetworkInterfaces interfaces, QString host, quint16 port,
    std::chrono::milliseconds timeout = std::chrono::seconds(2), std::optional<QString> via = std::nullopt,
    CancelToken token = {});

// Whether any of up to `tries` connects (5 s each, one after the other) succeeds; false at
// once, without connecting, when `tries` is zero or less.
QCoro::Task<bool> reachable(Clock& clock, NetworkInterfaces interfaces, QString host, quint16 port = 443, int tries = 3,
    std::optional<QString> via = std::nullopt, CancelToken token = {},
    std::chrono::milliseconds perTry = std::chrono::seconds(5));

// Plain TCP. With an interface, only that interface; without one, never through a tunnel
// device (around it to a physical interface of `interfaces`), so a probe never measures the
// tunnel.
TcpConnection::Options parameters(std::optional<QString> via, NetworkInterfaces interfaces);

} // namespace TCPProbe
