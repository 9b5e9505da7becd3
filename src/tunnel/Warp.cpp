/*
 * Runs the WARP tool at its fixed path to ask whether WARP is connected or to ask it to
 * disconnect, each run bounded by a 5-second limit timed by the injected clock. connectedIn turns
 * the status text into the answer. When the path is not executable, both runs are skipped.
 */
#include "tunnel/Warp.h"

#include "platform/Shell.h"

using namespace std::chrono_literals;

namespace {

// The limit for every run of the tool, status and disconnect alike.
constexpr auto toolLimit = 5s;

} // namespace

Warp::Warp(QString cli, Clock& clock)
    : m_cli(std::move(cli))
    , m_clock(&clock)
{
}

QString Warp::livePath()
{
    return QStringLiteral("/usr/bin/warp-cli");
}

bool Warp::connectedIn(const QString& status)
{
    // "Disconnected" contains "Connected", so the second test is needed: "Status update:
    // Disconnected" gives false, "Status update: Connected" gives true.
    if (status.contains(QLatin1String("Connected")) && !status.contains(QLatin1String("Disconnected"))) {
        return true;
    }
    return status.contains(QLatin1String("Connecting"));
}

QCoro::Task<bool> Warp::isConnected(CancelToken token) const
{
    if (!Shell::isExecutable(m_cli)) {
        co_return false;
    }
    // Locals, not temporaries in the co_await: g++ 12 mishandles an initializer list there.
    const QString cli = m_cli;
    const QStringList arguments { QStringLiteral("status") };
    auto run = Shell::output(cli, arguments, toolLimit, *m_clock, token);
    const QString status = co_await run;
    co_return connectedIn(status);
}

QCoro::Task<> Warp::disconnect(CancelToken token) const
{
    if (!Shell::isExecutable(m_cli)) {
        co_return;
    }
    const QString cli = m_cli;
    const QStringList arguments { QStringLiteral("disconnect") };
    auto run = Shell::output(cli, arguments, toolLimit, *m_clock, token);
    co_await run;
}
