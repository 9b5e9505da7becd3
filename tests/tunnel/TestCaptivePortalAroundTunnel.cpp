// The captive-portal probe with a tunnel device in the way, in network namespaces of the test's
// own: the probe program runs in the client namespace, the portal's pages in the server one.
#include "fakes/NetNamespace.h"
#include "fakes/ScriptedPeer.h"
#include "fakes/TunnelledNetwork.h"
#include "platform/BuildInfo.h"
#include "tunnel/CaptivePortal.h"

#include <gtest/gtest.h>

namespace {

const QString kProbe = QStringLiteral(SKERROW_NETPROBE);

class CaptivePortalAroundTunnel : public testing::Test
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
    }

    std::unique_ptr<ScriptedPeer> serve(quint16 port, QByteArray reply)
    {
        const int fd = network->server().listen(QHostAddress(TunnelledNetwork::peerAddress()), port);
        EXPECT_GE(fd, 0);
        return std::make_unique<ScriptedPeer>(fd, std::move(reply), ScriptedPeer::Script::ReplyAndClose);
    }

    QString probe(const QString& netRoot)
    {
        const QString peer = TunnelledNetwork::peerAddress();
        const auto run = network->client().run(kProbe,
            { QStringLiteral("--net-root"), netRoot, QStringLiteral("captive"), peer, QStringLiteral("80"), peer,
                QStringLiteral("8080"), QStringLiteral("https://") + peer, QStringLiteral("2000") });
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return QString::fromUtf8(run.out).trimmed();
    }

    std::unique_ptr<TunnelledNetwork> network;
};

} // namespace

TEST_F(CaptivePortalAroundTunnel, TheProbeReachesThePortalOverThePhysicalInterface)
{
    auto page = serve(80, "HTTP/1.0 404 Not Found\r\n\r\n");
    auto fallback = serve(8080, "HTTP/1.1 301 Moved\r\nLocation: https://192.0.2.10/\r\n\r\n");
    EXPECT_EQ(probe(network->netRoot()), QStringLiteral("open"));
    ASSERT_EQ(page->connections(), 1);
    ASSERT_EQ(fallback->connections(), 1);
    EXPECT_EQ(page->client(0), QHostAddress(TunnelledNetwork::clientAddress()));
    EXPECT_EQ(fallback->client(0), QHostAddress(TunnelledNetwork::clientAddress()));
    // The probe program runs with the bundled build, whose host name the request carries.
    EXPECT_EQ(
        page->received(0), CaptivePortal::request(CaptivePortal::path(), CaptivePortal::host(BuildInfo::bundled())));
}

TEST_F(CaptivePortalAroundTunnel, ASignInPageIsFoundAroundTheTunnel)
{
    auto page = serve(80, "HTTP/1.1 302 Found\r\nLocation: http://portal.example/\r\n\r\n");
    auto fallback = serve(8080, "HTTP/1.1 204 No Content\r\n\r\n");
    EXPECT_EQ(probe(network->netRoot()), QStringLiteral("loginNeeded"));
    EXPECT_EQ(fallback->connections(), 0);
}

// With only the tunnel and loopback the answer is unknown, and nothing is sent.
TEST_F(CaptivePortalAroundTunnel, WithOnlyTunnelAndLoopbackNothingIsSent)
{
    auto page = serve(80, "HTTP/1.0 200 OK\r\n\r\n<TITLE>Success</TITLE>");
    auto fallback = serve(8080, "HTTP/1.1 301 Moved\r\nLocation: https://192.0.2.10/\r\n\r\n");
    const qint64 before = network->sentIntoTunnel();
    ASSERT_GE(before, 0);
    // The namespace's own interface tree: a veth end, a tun device and loopback, none physical.
    EXPECT_EQ(probe(QStringLiteral("/")), QStringLiteral("unknown"));
    EXPECT_EQ(page->connections(), 0);
    EXPECT_EQ(fallback->connections(), 0);
    // The pages cannot be reached through the tunnel either; only its counters tell whether the
    // probe tried.
    EXPECT_EQ(network->sentIntoTunnel(), before);
}
