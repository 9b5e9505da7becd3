// The other-VPN check against real interfaces and routes: the live sampler's tools run inside a
// network namespace of the test's own (ip netns exec), which holds a wired interface, our own
// tunnel interface and, where a test says so, another VPN's tun device.
#include "tunnel/NetworkCheck.h"

#include "fakes/ManualClock.h"
#include "fakes/NetNamespace.h"
#include "platform/Shell.h"
#include "support/RunTask.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QStringList words(const char* line)
{
    return QString::fromLatin1(line).split(QLatin1Char(' '));
}

class OtherVPNInNamespace : public testing::Test
{
protected:
    void SetUp() override
    {
        const QString why = NetNamespace::unavailableReason();
        if (!why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
        ns = std::make_unique<NetNamespace>(QStringLiteral("vpn"));
        // The machine's own network: a wired interface with the default route.
        ns->ip(words("link add eth0 type veth peer name eth0-far"));
        ns->ip(words("addr add 192.168.50.20/24 dev eth0"));
        ns->ip(words("link set eth0-far up"));
        ns->ip(words("link set eth0 up"));
        ns->ip(words("route add default via 192.168.50.1 dev eth0 metric 100"));
        // Our own tunnel as the helper's sing-box sets it up: its address, and routes of its own.
        ns->exec(words("ip tuntap add mode tun name skerrow0"));
        ns->ip(words("addr add 172.19.0.1/30 dev skerrow0"));
        ns->ip(words("link set skerrow0 up"));
        ns->ip(words("route add default dev skerrow0 table 2022"));
        ns->ip(words("route add 0.0.0.0/1 dev skerrow0"));
        ns->ip(words("route add 128.0.0.0/1 dev skerrow0"));
        ASSERT_TRUE(ns->ok()) << ns->error().toStdString();
    }

    void addOtherTunnel()
    {
        ns->exec(words("ip tuntap add mode tun name tun7"));
        ns->ip(words("addr add 10.8.0.2/24 dev tun7"));
        ns->ip(words("link set tun7 up"));
        ASSERT_TRUE(ns->ok()) << ns->error().toStdString();
    }

    // The live sampler's tools, each run inside the namespace.
    NetworkSampler sampler()
    {
        const QString name = ns->name();
        Clock* time = &clock;
        return NetworkSampler(
            [name, time](QString path, QStringList arguments, CancelToken token) {
                return Shell::output(QStringLiteral("/bin/ip"),
                    QStringList { QStringLiteral("netns"), QStringLiteral("exec"), name, path } + arguments, 5000ms,
                    *time, token);
            },
            NetworkSampler::Tools {});
    }

    NetworkCheck check()
    {
        // No WARP here: the tool is missing.
        return NetworkCheck(Warp(noWarp.filePath(QStringLiteral("warp-cli")), clock), sampler(), clock);
    }

    // Two checks in a row, as the network check loop makes them; the second one's answer.
    std::optional<OtherVPN> confirmed()
    {
        NetworkCheck network = check();
        const auto first = runTask([&] { return network.otherVPN(false); });
        EXPECT_EQ(first, std::nullopt) << "one sighting is not enough";
        return runTask([&] { return network.otherVPN(false); });
    }

    NetworkSample sample()
    {
        const NetworkSampler live = sampler();
        return runTask([&] { return live.sample(); });
    }

    std::unique_ptr<NetNamespace> ns;
    ManualClock clock;
    QTemporaryDir noWarp;
};

} // namespace

TEST_F(OtherVPNInNamespace, TheSamplerSeesTheRoutesAndTheTunnels)
{
    const NetworkSample seen = sample();
    const auto own = std::find_if(seen.interfaces.begin(), seen.interfaces.end(),
        [](const auto& i) { return i.name == QLatin1String("skerrow0"); });
    ASSERT_NE(own, seen.interfaces.end());
    EXPECT_TRUE(own->tunnel);
    EXPECT_EQ(own->addresses, QStringList { OtherVPN::ownAddress });
    const auto wired = std::find_if(
        seen.interfaces.begin(), seen.interfaces.end(), [](const auto& i) { return i.name == QLatin1String("eth0"); });
    ASSERT_NE(wired, seen.interfaces.end());
    EXPECT_FALSE(wired->tunnel);
    EXPECT_TRUE(seen.routes.contains(NetworkSample::Route { QStringLiteral("default"), 0, QStringLiteral("skerrow0") }))
        << "routes of other tables count too";
    EXPECT_TRUE(
        seen.routes.contains(NetworkSample::Route { QStringLiteral("0.0.0.0/1"), 1, QStringLiteral("skerrow0") }));
    EXPECT_TRUE(seen.services.isEmpty()) << "no network manager here";
}

TEST_F(OtherVPNInNamespace, OurOwnTunnelIsNoOtherVPN)
{
    EXPECT_EQ(confirmed(), std::nullopt);
}

TEST_F(OtherVPNInNamespace, ASecondTunCarryingTheDefaultRouteIsAnotherVPN)
{
    addOtherTunnel();
    ns->ip(words("route add default dev tun7 metric 50"));
    ASSERT_TRUE(ns->ok()) << ns->error().toStdString();
    const auto vpn = confirmed();
    ASSERT_TRUE(vpn);
    EXPECT_EQ(vpn->displayName(), QStringLiteral("Another VPN"));
}

TEST_F(OtherVPNInNamespace, AVPNRoutingThroughATableOfItsOwnIsSeen)
{
    addOtherTunnel();
    ns->ip(words("route add default dev tun7 table 51820"));
    ASSERT_TRUE(ns->ok()) << ns->error().toStdString();
    EXPECT_TRUE(confirmed());
}

TEST_F(OtherVPNInNamespace, ASplitTunnelToACompanyNetworkIsNotSeen)
{
    addOtherTunnel();
    ns->ip(words("route add 10.0.0.0/9 dev tun7"));
    ns->ip(words("route add 172.16.0.0/12 dev tun7"));
    ASSERT_TRUE(ns->ok()) << ns->error().toStdString();
    EXPECT_EQ(confirmed(), std::nullopt);
}
