// A probe that must stay out of the tunnel when the kernel's routing socket cannot be had: the
// probe program runs in a client namespace whose routes lead into a tun device, with netlink
// sockets forbidden to it, so the route lookup fails as it would in a sandbox or when the
// process is out of descriptors.
#include "fakes/FakeNetTree.h"
#include "fakes/NetNamespace.h"
#include "fakes/ScriptedPeer.h"
#include "fakes/TunnelledNetwork.h"

#include <gtest/gtest.h>

namespace {

const QString kProbe = QStringLiteral(SKERROW_NETPROBE);

QString answer(const NetNamespace::Run& run)
{
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return QString::fromUtf8(run.out).trimmed();
}

class WithoutRouteLookup : public testing::Test
{
protected:
    void SetUp() override
    {
        const QString why = NetNamespace::unavailableReason();
        if (!why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
        network = std::make_unique<TunnelledNetwork>();
        ASSERT_TRUE(network->ok()) << network->error().toStdString();
        const int fd = network->server().listen(QHostAddress(TunnelledNetwork::peerAddress()), 443);
        ASSERT_GE(fd, 0);
        peer = std::make_unique<ScriptedPeer>(fd, QByteArray(), ScriptedPeer::Script::Silent);
    }

    NetNamespace::Run probe(const QString& netRoot, const QStringList& args) const
    {
        return network->client().run(kProbe,
            QStringList { QStringLiteral("--net-root"), netRoot, QStringLiteral("--no-netlink"), QStringLiteral("1") }
                + args);
    }

    qint64 sentIntoTunnel() const
    {
        const qint64 count = network->sentIntoTunnel();
        EXPECT_GE(count, 0) << "the tunnel device's counters cannot be read";
        return count;
    }

    const QStringList connect { QStringLiteral("connect"), TunnelledNetwork::peerAddress(), QStringLiteral("443"),
        QStringLiteral("2000") };
    std::unique_ptr<TunnelledNetwork> network;
    std::unique_ptr<ScriptedPeer> peer;
};

} // namespace

TEST_F(WithoutRouteLookup, TheKernelCannotBeAsked)
{
    EXPECT_EQ(answer(probe(network->netRoot(), { QStringLiteral("route"), TunnelledNetwork::peerAddress() })),
        QStringLiteral("none"));
}

TEST_F(WithoutRouteLookup, AProbeStillGoesAroundTheTunnelThroughThePhysicalInterface)
{
    const qint64 before = sentIntoTunnel();
    EXPECT_NE(answer(probe(network->netRoot(), connect)), QStringLiteral("none"));
    ASSERT_EQ(peer->connections(), 1);
    EXPECT_EQ(peer->client(0), QHostAddress(TunnelledNetwork::clientAddress()));
    EXPECT_EQ(sentIntoTunnel(), before);
}

TEST_F(WithoutRouteLookup, WithoutAPhysicalInterfaceTheAnswerIsNo)
{
    FakeNetTree empty;
    const qint64 before = sentIntoTunnel();
    EXPECT_EQ(answer(probe(empty.root(), connect)), QStringLiteral("none"));
    EXPECT_EQ(peer->connections(), 0);
    EXPECT_EQ(sentIntoTunnel(), before) << "the probe must not have tried the tunnel";
}
