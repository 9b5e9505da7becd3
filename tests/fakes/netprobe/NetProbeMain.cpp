// Runs one outside probe and prints its answer on one line, for tests that run it inside a
// network namespace. Usage:
//   skerrow_netprobe [--net-root DIR] [--via IFACE] COMMAND ARGS...
// Commands: address HOST | connect HOST PORT TIMEOUT_MS | plain-connect HOST PORT TIMEOUT_MS |
//   reachable HOST PORT TRIES PER_TRY_MS | measure HOST | route ADDRESS | physical |
//   captive HOST PORT FALLBACK_HOST FALLBACK_PORT OPEN_LOCATION TIMEOUT_MS
#include "platform/LiveServices.h"
#include "platform/NetworkInterfaces.h"
#include "platform/TcpConnection.h"
#include "provider/Region.h"
#include "provider/TCPProbe.h"
#include "support/QuietEventLoop.h"
#include "tunnel/CaptivePortal.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QHostAddress>

#include <cstdio>

namespace {

QString none()
{
    return QStringLiteral("none");
}

QString milliseconds(std::optional<double> value)
{
    return value ? QString::number(*value, 'f', 3) : none();
}

// The program's own live world; `--net-root` swaps the interface table for another tree.
struct Probe
{
    LiveServices live;
    NetworkInterfaces interfaces { QStringLiteral("/") };
};

QCoro::Task<QString> run(Probe& probe, QString command, QStringList args, std::optional<QString> via)
{
    using std::chrono::milliseconds;
    Clock& clock = probe.live.clock();
    const NetworkInterfaces& interfaces = probe.interfaces;
    const auto arg = [&args](int i) { return args.value(i); };
    const auto number = [&args](int i) { return args.value(i).toInt(); };
    if (command == QLatin1String("address") && args.size() == 1) {
        co_return (co_await TCPProbe::address(arg(0))).value_or(none());
    }
    if (command == QLatin1String("connect") && args.size() == 3) {
        co_return ::milliseconds(co_await TCPProbe::connectTime(
            clock, interfaces, arg(0), static_cast<quint16>(number(1)), milliseconds(number(2)), via));
    }
    if (command == QLatin1String("plain-connect") && args.size() == 3) {
        TcpConnection::Options options;
        options.interface = via;
        options.timeout = milliseconds(number(2));
        const auto connection = co_await TcpConnection::open(arg(0), static_cast<quint16>(number(1)), options, clock);
        co_return connection ? QStringLiteral("connected") : none();
    }
    if (command == QLatin1String("reachable") && args.size() == 4) {
        const bool answer = co_await TCPProbe::reachable(clock, interfaces, arg(0), static_cast<quint16>(number(1)),
            number(2), via, CancelToken(), milliseconds(number(3)));
        co_return answer ? QStringLiteral("true") : QStringLiteral("false");
    }
    if (command == QLatin1String("measure") && args.size() == 1) {
        const Region region { QStringLiteral("tst"), QStringLiteral("Test"), arg(0) };
        co_return ::milliseconds(co_await Region::measure(region, clock, interfaces, via));
    }
    if (command == QLatin1String("route") && args.size() == 1) {
        const auto route = NetworkInterfaces::routeTo(QHostAddress(arg(0)));
        if (!route) {
            co_return none();
        }
        co_return route->device + (route->tunnel ? QStringLiteral(" tunnel") : QStringLiteral(" plain"));
    }
    if (command == QLatin1String("physical") && args.isEmpty()) {
        co_return (co_await CaptivePortal::physicalInterface(interfaces, clock)).value_or(none());
    }
    if (command == QLatin1String("captive") && args.size() == 6) {
        // The requests carry the build's host names wherever they are sent.
        CaptivePortal::Options options = CaptivePortal::Options(probe.live.build());
        options.host = arg(0);
        options.port = static_cast<quint16>(number(1));
        options.fallbackHost = arg(2);
        options.fallbackPort = static_cast<quint16>(number(3));
        options.fallbackOpenLocation = arg(4);
        options.timeout = milliseconds(number(5));
        switch (co_await CaptivePortal::probe(options, clock, interfaces)) {
        case CaptivePortal::Result::open:
            co_return QStringLiteral("open");
        case CaptivePortal::Result::loginNeeded:
            co_return QStringLiteral("loginNeeded");
        case CaptivePortal::Result::unknown:
            co_return QStringLiteral("unknown");
        }
    }
    co_return QString();
}

} // namespace

int main(int argc, char** argv)
{
    QuietEventLoop<QCoreApplication> app(argc, argv);
    QStringList args = app.arguments().mid(1);
    Probe probe;
    std::optional<QString> via;
    while (args.size() >= 2 && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        const QString value = args.takeFirst();
        if (option == QLatin1String("--net-root")) {
            probe.interfaces = NetworkInterfaces(value);
        } else if (option == QLatin1String("--via")) {
            via = value;
        } else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(option));
            return 2;
        }
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "no command\n");
        return 2;
    }
    const QString command = args.takeFirst();
    const QString answer = QCoro::waitFor(run(probe, command, args, via));
    // A probe's time limit may still have its stopped sleeper queued.
    app.drain();
    if (answer.isEmpty()) {
        std::fprintf(stderr, "bad command line\n");
        return 2;
    }
    std::printf("%s\n", qPrintable(answer));
    return 0;
}
