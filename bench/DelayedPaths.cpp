/*
 * Builds three network namespaces (client, router and server) joined by veth pairs, with a tun
 * device in the router and a port 443 listener in the server. Two threads then run: one holds
 * every packet read from the tun device for half a round trip before writing it back, and the
 * other accepts connections and closes them. The constructor runs iproute2 commands in order;
 * `step()` records the first failure in `m_error`, and the constructor returns early. On success
 * the calling thread moves into the client namespace. The destructor moves it back, wakes and
 * joins both threads, closes the descriptors and deletes the namespaces.
 */
#include "DelayedPaths.h"

#include <QCoreApplication>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Runs `work` on a thread of its own inside the named namespace; what it opens stays there.
template <typename Work> int inside(const QString& name, Work work)
{
    // Stays -1 when the namespace file cannot be opened or `setns` fails, so callers see the same
    // value as a failed open. Only the spawned thread switches namespace, so the caller's
    // namespace is unchanged. The join before returning keeps `result` and `work` alive while the
    // thread uses them.
    int result = -1;
    std::thread([&] {
        const int target = ::open(("/run/netns/" + name.toUtf8()).constData(), O_RDONLY | O_CLOEXEC);
        if (target >= 0 && ::setns(target, CLONE_NEWNET) == 0) {
            result = work();
        }
        if (target >= 0) {
            ::close(target);
        }
    }).join();
    return result;
}

int makeTun(const char* name)
{
    // Non-blocking, so the delay line's drain loop ends on a failed read once the queue is empty
    // instead of waiting.
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    ifreq request {};
    // Without packet information, each read is a bare IP packet. The version nibble is then at
    // byte 0 and the addresses at offsets 12 and 16, as `delayLine` expects.
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    // Copies at most `IFNAMSIZ - 1` bytes, so the zeroed last byte of the request stays the
    // terminator.
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    if (::ioctl(fd, TUNSETIFF, &request) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int makeListener()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(443);
    // Bound to every address, so it answers on each peer address added to the server's loopback.
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 4096) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QHostAddress DelayedPaths::peer(int index)
{
    return QHostAddress(QStringLiteral("10.99.0.%1").arg(index + 1));
}

DelayedPaths::DelayedPaths(QList<std::chrono::microseconds> roundTrips)
    : m_prefix(QStringLiteral("skrw-bench-%1-").arg(QCoreApplication::applicationPid()))
    , m_roundTrips(std::move(roundTrips))
{
    const QString client = m_prefix + QLatin1Char('c');
    const QString router = m_prefix + QLatin1Char('r');
    const QString server = m_prefix + QLatin1Char('s');
    if (::geteuid() != 0) {
        m_error = QStringLiteral("network namespaces need root");
        return;
    }
    if (m_roundTrips.size() > 250) {
        m_error = QStringLiteral("at most 250 paths");
        return;
    }
    // The `&&` chain skips every later step after the first failure, and `step` keeps only that
    // first failure's name.
    const bool made = step(QStringLiteral("namespaces"),
                          ip({ QStringLiteral("netns"), QStringLiteral("add"), client })
                              && ip({ QStringLiteral("netns"), QStringLiteral("add"), router })
                              && ip({ QStringLiteral("netns"), QStringLiteral("add"), server }))
        && step(QStringLiteral("router settings"),
            QProcess::execute(QStringLiteral("ip"),
                { QStringLiteral("netns"), QStringLiteral("exec"), router, QStringLiteral("sysctl"),
                    QStringLiteral("-qw"), QStringLiteral("net.ipv4.ip_forward=1"),
                    QStringLiteral("net.ipv4.conf.all.rp_filter=0"),
                    QStringLiteral("net.ipv4.conf.default.rp_filter=0") })
                == 0)
        && step(QStringLiteral("wires"),
            ip({ QStringLiteral("-n"), router, QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("r0"),
                QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                QStringLiteral("c0"), QStringLiteral("netns"), client })
                && ip({ QStringLiteral("-n"), router, QStringLiteral("link"), QStringLiteral("add"),
                    QStringLiteral("r1"), QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                    QStringLiteral("name"), QStringLiteral("s0"), QStringLiteral("netns"), server }));
    if (!made) {
        return;
    }
    // The delay line's device, opened in the router by this process.
    m_tun = inside(router, [] { return makeTun("dl0"); });
    // The socket stays bound in the server namespace even though this thread uses it from outside.
    m_listener = inside(server, [] { return makeListener(); });
    if (!step(QStringLiteral("tun device"), m_tun >= 0) || !step(QStringLiteral("listener"), m_listener >= 0)) {
        return;
    }
    const QStringList c { QStringLiteral("-n"), client };
    const QStringList r { QStringLiteral("-n"), router };
    const QStringList s { QStringLiteral("-n"), server };
    bool ok = ip(c
                  + QStringList { QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.98.0.1/24"),
                      QStringLiteral("dev"), QStringLiteral("c0") })
        && ip(c
            + QStringList { QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("c0"), QStringLiteral("up") })
        && ip(c
            + QStringList { QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up") })
        && ip(c
            + QStringList { QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
                QStringLiteral("via"), QStringLiteral("10.98.0.2") })
        && ip(r
            + QStringList { QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.98.0.2/24"),
                QStringLiteral("dev"), QStringLiteral("r0") })
        && ip(r
            + QStringList { QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.97.0.1/24"),
                QStringLiteral("dev"), QStringLiteral("r1") })
        && ip(r
            + QStringList { QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("r0"), QStringLiteral("up") })
        && ip(r
            + QStringList { QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("r1"), QStringLiteral("up") })
        && ip(r
            + QStringList { QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("dl0"),
                QStringLiteral("up") })
        // Into the delay line in both directions...
        && ip(r
            + QStringList { QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("10.99.0.0/16"),
                QStringLiteral("dev"), QStringLiteral("dl0") })
        && ip(r
            + QStringList { QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("10.98.0.1/32"),
                QStringLiteral("dev"), QStringLiteral("dl0") })
        // ...and out of it on to the far side.
        && ip(r
            + QStringList { QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("10.99.0.0/16"),
                QStringLiteral("via"), QStringLiteral("10.97.0.2"), QStringLiteral("dev"), QStringLiteral("r1"),
                QStringLiteral("table"), QStringLiteral("100") })
        && ip(r
            + QStringList { QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("10.98.0.0/24"),
                QStringLiteral("dev"), QStringLiteral("r0"), QStringLiteral("table"), QStringLiteral("100") })
        && ip(r
            + QStringList { QStringLiteral("rule"), QStringLiteral("add"), QStringLiteral("iif"), QStringLiteral("dl0"),
                QStringLiteral("table"), QStringLiteral("100"), QStringLiteral("pref"), QStringLiteral("100") })
        && ip(s
            + QStringList { QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.97.0.2/24"),
                QStringLiteral("dev"), QStringLiteral("s0") })
        && ip(s
            + QStringList { QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("s0"), QStringLiteral("up") })
        && ip(s
            + QStringList { QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up") })
        && ip(s
            + QStringList { QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
                QStringLiteral("via"), QStringLiteral("10.97.0.1") });
    // Adds peer addresses as /32s on the server's loopback, stopping at the first failure.
    for (int i = 0; ok && i < m_roundTrips.size(); ++i) {
        ok = ip(s
            + QStringList { QStringLiteral("addr"), QStringLiteral("add"), peer(i).toString() + QStringLiteral("/32"),
                QStringLiteral("dev"), QStringLiteral("lo") });
    }
    if (!step(QStringLiteral("addresses and routes"), ok)
        || !step(QStringLiteral("wake pipe"), ::pipe2(m_wake, O_CLOEXEC) == 0)) {
        return;
    }
    // Set before the threads start; otherwise both loops would see false and return at once.
    m_running = true;
    m_delayThread = std::thread([this] { delayLine(); });
    m_acceptThread = std::thread([this] { acceptLoop(); });

    // This thread now measures from the client's side.
    m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(("/run/netns/" + client.toUtf8()).constData(), O_RDONLY | O_CLOEXEC);
    // A failure here records an error, but the threads keep running until the destructor stops
    // them.
    step(QStringLiteral("joining the client"), m_home >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0);
    if (target >= 0) {
        ::close(target);
    }
}

DelayedPaths::~DelayedPaths()
{
    // Restores the calling thread's namespace before anything else is torn down.
    if (m_home >= 0) {
        ::setns(m_home, CLONE_NEWNET);
        ::close(m_home);
    }
    // Cleared before the wake-ups below, so both loops see it when they return from their waits.
    m_running = false;
    // A byte in the pipe ends `delayLine`'s `ppoll`. The write end stays -1 when setup stopped
    // before the pipe, and no thread was started then.
    if (m_wake[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
    }
    // The shutdown makes the blocked `accept4` fail, and with `m_running` false `acceptLoop` then
    // returns.
    if (m_listener >= 0) {
        ::shutdown(m_listener, SHUT_RDWR);
    }
    if (m_delayThread.joinable()) {
        m_delayThread.join();
    }
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    // Closed only after both joins, so neither thread is left using a closed descriptor.
    for (int fd : { m_tun, m_listener, m_wake[0], m_wake[1] }) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Deletes all three names whether or not setup created them; exit codes are ignored.
    for (const char* which : { "c", "r", "s" }) {
        QProcess::execute(
            QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("del"), m_prefix + QLatin1String(which) });
    }
}

bool DelayedPaths::ip(const QStringList& args)
{
    // Only exit code 0 counts; `execute` gives a negative code when `ip` cannot start or crashes.
    return QProcess::execute(QStringLiteral("ip"), args) == 0;
}

bool DelayedPaths::step(const QString& what, bool done)
{
    // Keeps the first failure; later ones leave the message unchanged.
    if (!done && m_error.isEmpty()) {
        m_error = QStringLiteral("could not set up the ") + what;
    }
    return done;
}

void DelayedPaths::acceptLoop()
{
    for (;;) {
        // Each connection is closed as soon as it is accepted, so only the handshake crosses the
        // delayed paths.
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            ::close(connection);
        } else if (!m_running || (errno != EINTR && errno != ECONNABORTED)) {
            return;
        }
    }
}

void DelayedPaths::delayLine()
{
    // Wake on time to the microsecond, not within the default 50 µs of slack, and ahead of
    // whatever else the machine is busy with: the paths' delays must not wander with its load.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    sched_param priority {};
    // The return values are ignored, so the loop runs at normal priority if either call fails.
    priority.sched_priority = 50;
    ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority);
    // Keyed by release time, so the earliest packet is always first. The multimap's `emplace`
    // keeps packets with equal times in arrival order.
    std::multimap<Clock::time_point, std::vector<unsigned char>> held;
    // 65536 bytes hold any IPv4 packet, whose total length field is 16 bits.
    std::vector<unsigned char> buffer(65536);
    const auto halfTrip = [this](const unsigned char* address) -> std::optional<std::chrono::microseconds> {
        if (address[0] != 10 || address[1] != 99 || address[2] != 0 || address[3] == 0
            || address[3] > m_roundTrips.size()) {
            return std::nullopt;
        }
        return m_roundTrips.at(address[3] - 1) / 2;
    };
    while (m_running) {
        // With nothing held, it waits 50 ms and then rechecks `m_running`. Otherwise it waits
        // until the earliest release; 1.5 ms left gives {0, 1500000}.
        timespec wait { 0, 50'000'000 };
        if (!held.empty()) {
            // An overdue packet gives a zero timeout rather than a negative one.
            const auto left = std::max(Clock::duration::zero(), held.begin()->first - Clock::now());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            wait = { time_t(nanoseconds / 1'000'000'000), long(nanoseconds % 1'000'000'000) };
        }
        pollfd watched[2] { { m_tun, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        ::ppoll(watched, 2, &wait, nullptr);
        // Any event on the wake pipe ends the thread, and packets still held are dropped.
        if (watched[1].revents) {
            return;
        }
        if (watched[0].revents & POLLIN) {
            // Drains every queued packet until a read returns nothing or fails with the queue
            // empty.
            for (;;) {
                const ssize_t size = ::read(m_tun, buffer.data(), buffer.size());
                if (size <= 0) {
                    break;
                }
                const auto arrived = Clock::now();
                auto delay = std::chrono::microseconds(0);
                // Only IPv4 packets with a full 20-byte header are inspected. Anything else is
                // still queued, with no delay.
                if (size >= 20 && (buffer[0] >> 4) == 4) {
                    // The destination is checked first, so a packet to a peer waits half that
                    // peer's trip and the reply waits half its source's. With 40 ms, that is 20 ms
                    // each way and one full round trip in total.
                    if (const auto toPeer = halfTrip(buffer.data() + 16)) {
                        delay = *toPeer;
                    } else if (const auto fromPeer = halfTrip(buffer.data() + 12)) {
                        delay = *fromPeer;
                    }
                }
                held.emplace(arrived + delay, std::vector<unsigned char>(buffer.begin(), buffer.begin() + size));
            }
        }
        const auto now = Clock::now();
        // Writing a packet back into the tun device hands it to the router, where the `iif dl0`
        // rule forwards it to its side.
        while (!held.empty() && held.begin()->first <= now) {
            const auto& packet = held.begin()->second;
            [[maybe_unused]] const auto written = ::write(m_tun, packet.data(), packet.size());
            held.erase(held.begin());
        }
    }
}
