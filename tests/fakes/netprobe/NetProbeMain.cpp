// Runs one outside probe and prints its answer on one line, for tests that run it inside a
// network namespace. Usage:
//   skerrow_netprobe [--net-root DIR] [--via IFACE] [--no-netlink 1] COMMAND ARGS...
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

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>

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

// From here on every socket(AF_NETLINK, ...) of this process fails with EACCES: the kernel's
// routing socket cannot be had, as when a sandbox forbids it or descriptors run out.
bool denyNetlink()
{
#if defined(__x86_64__)
    constexpr quint32 arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr quint32 arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
        // The low half of the first argument (little-endian), the address family.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program {};
    program.len = static_cast<unsigned short>(sizeof filter / sizeof filter[0]);
    program.filter = filter;
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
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
        } else if (option == QLatin1String("--no-netlink")) {
            if (!denyNetlink()) {
                std::fprintf(stderr, "cannot forbid netlink sockets\n");
                return 2;
            }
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
