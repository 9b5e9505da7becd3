// The probes against real interfaces, routes and name files, inside network namespaces of the
// test's own; nothing leaves the machine. The probe program runs under `ip netns exec`, so it
// sees the namespace's /etc/hosts, resolver and interfaces.
#include "fakes/FakeNetTree.h"
#include "fakes/NetNamespace.h"
#include "fakes/ScriptedPeer.h"
#include "fakes/TunnelledNetwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kProbe = QStringLiteral(SKERROW_NETPROBE);

#define SKIP_WITHOUT_NAMESPACES()                                                                                      \
    do {                                                                                                               \
        const QString why = NetNamespace::unavailableReason();                                                         \
        if (!why.isEmpty()) {                                                                                          \
            GTEST_SKIP() << why.toStdString();                                                                         \
        }                                                                                                              \
    } while (false)

QString answer(const NetNamespace::Run& run)
{
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return QString::fromUtf8(run.out).trimmed();
}

// One namespace with a listener on 127.0.0.1:443, a test host name for it, and a resolver that
// is never answered (nothing listens on its loopback address), so unknown names fail at once.
class LoopbackNamespace : public testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_NAMESPACES();
        ns = std::make_unique<NetNamespace>(QStringLiteral("lo"));
        ns->writeEtc(QStringLiteral("hosts"), "127.0.0.1 localhost\n127.0.0.1 ping.skrw.test\n");
        ns->writeEtc(QStringLiteral("resolv.conf"), "nameserver 127.0.0.53\noptions timeout:1 attempts:1\n");
        // Only these two files answer: a machine whose name service also asks a resolver daemon
        // over a local socket (which the namespace does not hide) would send the test names out.
        ns->writeEtc(QStringLiteral("nsswitch.conf"), "hosts: files dns\n");
        ASSERT_TRUE(ns->ok()) << ns->error().toStdString();
        const int fd = ns->listen(QHostAddress(QStringLiteral("127.0.0.1")), 443);
        ASSERT_GE(fd, 0);
        listener = std::make_unique<ScriptedPeer>(fd, QByteArray(), ScriptedPeer::Script::Silent);
        ASSERT_TRUE(listener->isListening());
    }

    NetNamespace::Run probe(const QStringList& args) const { return ns->run(kProbe, args); }

    std::unique_ptr<NetNamespace> ns;
    std::unique_ptr<ScriptedPeer> listener;
};

} // namespace

TEST_F(LoopbackNamespace, MeasureResolvesTheTestHostAndTimesItsPort443)
{
    const QString measured = answer(probe({ QStringLiteral("measure"), QStringLiteral("ping.skrw.test") }));
    bool ok = false;
    EXPECT_GT(measured.toDouble(&ok), 0.0) << measured.toStdString();
    EXPECT_TRUE(ok) << measured.toStdString();
    EXPECT_EQ(listener->connections(), 3) << "three connects, one after the other";
}

TEST_F(LoopbackNamespace, MeasureOfAHostThatDoesNotResolveIsNoneWithoutConnecting)
{
    EXPECT_EQ(
        answer(probe({ QStringLiteral("measure"), QStringLiteral("nowhere.skrw.test") })), QStringLiteral("none"));
    EXPECT_EQ(
        answer(probe({ QStringLiteral("address"), QStringLiteral("nowhere.skrw.test") })), QStringLiteral("none"));
    EXPECT_EQ(listener->connections(), 0);
}

TEST_F(LoopbackNamespace, ReachableByTestHostName)
{
    EXPECT_EQ(answer(probe({ QStringLiteral("reachable"), QStringLiteral("ping.skrw.test"), QStringLiteral("443"),
                  QStringLiteral("3"), QStringLiteral("2000") })),
        QStringLiteral("true"));
    EXPECT_EQ(answer(probe({ QStringLiteral("reachable"), QStringLiteral("ping.skrw.test"), QStringLiteral("444"),
                  QStringLiteral("2"), QStringLiteral("2000") })),
        QStringLiteral("false"));
}

// Tied to an interface without a route to the peer a probe fails, while loopback works.
TEST_F(LoopbackNamespace, InterfaceWithoutARouteFailsLoopbackWorks)
{
    // A veth end that is down and a tun device that is down: neither has a way to 127.0.0.1.
    NetNamespace other(QStringLiteral("lo-peer"));
    ASSERT_TRUE(ns->linkTo(other, QStringLiteral("veth-down"), QStringLiteral("veth-far")));
    ASSERT_TRUE(ns->exec({ QStringLiteral("ip"), QStringLiteral("tuntap"), QStringLiteral("add"),
        QStringLiteral("mode"), QStringLiteral("tun"), QStringLiteral("name"), QStringLiteral("tun-down") }))
        << ns->error().toStdString();
    const QStringList connect { QStringLiteral("connect"), QStringLiteral("127.0.0.1"), QStringLiteral("443"),
        QStringLiteral("500") };
    EXPECT_EQ(answer(probe(QStringList { QStringLiteral("--via"), QStringLiteral("veth-down") } + connect)),
        QStringLiteral("none"));
    EXPECT_EQ(answer(probe(QStringList { QStringLiteral("--via"), QStringLiteral("tun-down") } + connect)),
        QStringLiteral("none"));
    EXPECT_NE(
        answer(probe(QStringList { QStringLiteral("--via"), QStringLiteral("lo") } + connect)), QStringLiteral("none"));
    EXPECT_EQ(answer(probe({ QStringLiteral("--via"), QStringLiteral("lo"), QStringLiteral("reachable"),
                  QStringLiteral("127.0.0.1"), QStringLiteral("443"), QStringLiteral("1"), QStringLiteral("500") })),
        QStringLiteral("true"));
    EXPECT_EQ(listener->connections(), 2);
}

namespace {

class AroundTheTunnel : public testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_NAMESPACES();
        network = std::make_unique<TunnelledNetwork>();
        ASSERT_TRUE(network->ok()) << network->error().toStdString();
        const int fd = network->server().listen(QHostAddress(TunnelledNetwork::peerAddress()), 443);
        ASSERT_GE(fd, 0);
        peer = std::make_unique<ScriptedPeer>(fd, QByteArray(), ScriptedPeer::Script::Silent);
    }

    NetNamespace::Run probe(const QStringList& args) const
    {
        return network->client().run(kProbe, QStringList { QStringLiteral("--net-root"), network->netRoot() } + args);
    }

    qint64 sentIntoTunnel() const
    {
        const qint64 count = network->sentIntoTunnel();
        EXPECT_GE(count, 0) << "the tunnel device's counters cannot be read";
        return count;
    }

    std::unique_ptr<TunnelledNetwork> network;
    std::unique_ptr<ScriptedPeer> peer;
};

} // namespace

TEST_F(AroundTheTunnel, TheKernelWouldRouteThePeerThroughTheTunnel)
{
    EXPECT_EQ(answer(probe({ QStringLiteral("route"), QStringLiteral("192.0.2.10") })), QStringLiteral("tun0 tunnel"));
    EXPECT_EQ(answer(probe({ QStringLiteral("route"), QStringLiteral("10.77.0.2") })), QStringLiteral("wire0 plain"));
    // A connection that lets the kernel choose goes into the tunnel and never arrives.
    const qint64 before = sentIntoTunnel();
    EXPECT_EQ(answer(probe({ QStringLiteral("plain-connect"), QStringLiteral("192.0.2.10"), QStringLiteral("443"),
                  QStringLiteral("300") })),
        QStringLiteral("none"));
    EXPECT_EQ(peer->connections(), 0);
    EXPECT_GT(sentIntoTunnel(), before) << "the tunnel counters must show a connect that went in";
}

TEST_F(AroundTheTunnel, AnUnboundProbeGoesAroundTheTunnelThroughThePhysicalInterface)
{
    const qint64 before = sentIntoTunnel();
    const QString time = answer(probe(
        { QStringLiteral("connect"), QStringLiteral("192.0.2.10"), QStringLiteral("443"), QStringLiteral("2000") }));
    EXPECT_NE(time, QStringLiteral("none"));
    EXPECT_EQ(answer(probe({ QStringLiteral("reachable"), QStringLiteral("192.0.2.10"), QStringLiteral("443"),
                  QStringLiteral("1"), QStringLiteral("2000") })),
        QStringLiteral("true"));
    ASSERT_EQ(peer->connections(), 2);
    // Both came over the wire, from the client's own address there, not from the tunnel's.
    EXPECT_EQ(peer->client(0), QHostAddress(QStringLiteral("10.77.0.1")));
    EXPECT_EQ(peer->client(1), QHostAddress(QStringLiteral("10.77.0.1")));
    EXPECT_EQ(sentIntoTunnel(), before);
}

TEST_F(AroundTheTunnel, AProbeBoundToThePhysicalInterfaceReachesThePeer)
{
    EXPECT_EQ(answer(probe({ QStringLiteral("physical") })), QStringLiteral("wire0"));
    EXPECT_NE(answer(probe({ QStringLiteral("--via"), QStringLiteral("wire0"), QStringLiteral("connect"),
                  QStringLiteral("192.0.2.10"), QStringLiteral("443"), QStringLiteral("2000") })),
        QStringLiteral("none"));
    EXPECT_EQ(peer->connections(), 1);
}

// Without a physical interface an unbound probe fails rather than use the tunnel.
TEST_F(AroundTheTunnel, NoPhysicalInterfaceFailsRatherThanUseTheTunnel)
{
    FakeNetTree empty;
    const qint64 before = sentIntoTunnel();
    const auto run = network->client().run(kProbe,
        { QStringLiteral("--net-root"), empty.root(), QStringLiteral("connect"), QStringLiteral("192.0.2.10"),
            QStringLiteral("443"), QStringLiteral("2000") });
    EXPECT_EQ(answer(run), QStringLiteral("none"));
    EXPECT_EQ(peer->connections(), 0);
    // The peer cannot be reached through the tunnel either way; only the counters tell whether
    // the probe tried.
    EXPECT_EQ(sentIntoTunnel(), before);
}

namespace {

// A process id that was just in use and is free now, as a crashed test run leaves it.
qint64 deadProcessId()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

TEST(NamespaceFixture, ClearsWhatACrashedRunLeftAndStartsFromNothing)
{
    SKIP_WITHOUT_NAMESPACES();
    const QString prefix = QStringLiteral("skrw-%1-").arg(deadProcessId());
    // A namespace with its files, and files whose namespace is already gone.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ip"),
                  { QStringLiteral("netns"), QStringLiteral("add"), prefix + QStringLiteral("left") }),
        0);
    ASSERT_TRUE(writeFile(QStringLiteral("/etc/netns/") + prefix + QStringLiteral("left/hosts"), "127.0.0.1 x\n"));
    ASSERT_TRUE(writeFile(QStringLiteral("/etc/netns/") + prefix + QStringLiteral("files/hosts"), "127.0.0.1 x\n"));
    // Files under this very process's own name, as a run that had the same id left them.
    const QString own = QStringLiteral("skrw-%1-fresh").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(
        writeFile(QStringLiteral("/etc/netns/") + own + QStringLiteral("/resolv.conf"), "nameserver 192.0.2.1\n"));

    {
        NetNamespace fresh(QStringLiteral("fresh"));
        ASSERT_TRUE(fresh.ok()) << fresh.error().toStdString();
        EXPECT_FALSE(QFile::exists(QStringLiteral("/run/netns/") + prefix + QStringLiteral("left")));
        EXPECT_FALSE(QFile::exists(QStringLiteral("/etc/netns/") + prefix + QStringLiteral("left")));
        EXPECT_FALSE(QFile::exists(QStringLiteral("/etc/netns/") + prefix + QStringLiteral("files")));
        EXPECT_FALSE(QFile::exists(QStringLiteral("/etc/netns/") + own + QStringLiteral("/resolv.conf")));
        ASSERT_TRUE(fresh.writeEtc(QStringLiteral("hosts"), "127.0.0.1 localhost\n"));
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("/run/netns/") + own));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/etc/netns/") + own));
}
