// The other-VPN rules on samples, the readers of the tools' output, and one network check
// end to end with the stand-in warp-cli and canned tool output.
#include "tunnel/NetworkCheck.h"
#include "tunnel/NetworkSampler.h"
#include "tunnel/OtherVPN.h"

#include "fakes/ManualClock.h"
#include "fakes/TunneldProcess.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Route = NetworkSample::Route;
using Interface = NetworkSample::Interface;
using Service = NetworkSample::Service;

namespace {

const QString own = QStringLiteral("172.19.0.1");

// The one non-tunnel interface in every built sample. The default route over eth0 therefore points
// at a device known not to be a tunnel.
Interface wired()
{
    return { QStringLiteral("eth0"), false, { QStringLiteral("192.168.1.20") } };
}

Interface tunnel(const QString& name, QStringList addresses = { QStringLiteral("10.8.0.2") })
{
    return { name, true, std::move(addresses) };
}

Route route(const char* destination, int length, const char* device)
{
    return { QString::fromLatin1(destination), length, QString::fromLatin1(device) };
}

// One row of the detection table. `name` becomes the generated test name. In `expected`, nullopt
// means no other VPN, and an OtherVPN with no name means one was found without a name.
struct DetectCase
{
    const char* name;
    NetworkSample sample;
    std::optional<OtherVPN> expected;
};

// gtest calls this to print a failing parameter. Printing only the name means NetworkSample needs
// no printer of its own.
void PrintTo(const DetectCase& c, std::ostream* os)
{
    *os << c.name;
}

class Detect : public testing::TestWithParam<DetectCase>
{
};

// The three possible answers: nothing found; found but unnamed; and, through named(), found under
// a connected service's name.
const std::optional<OtherVPN> nothing;
const std::optional<OtherVPN> unnamed = OtherVPN {};

std::optional<OtherVPN> named(const char* name)
{
    return OtherVPN { QString::fromLatin1(name) };
}

// Two /1 routes that together cover all of IPv4 send every address through `device`, while the
// default route stays on eth0. Detection must catch this without a default route over the tunnel.
NetworkSample halves(const char* device, QList<Service> services = {})
{
    NetworkSample sample;
    sample.routes = { route("default", 0, "eth0"), route("0.0.0.0/1", 1, device), route("128.0.0.0/1", 1, device) };
    sample.interfaces = { wired(), tunnel(QString::fromLatin1(device)) };
    sample.services = std::move(services);
    return sample;
}

// A single route through a tunnel device, beside eth0's default. The prefix length decides whether
// it counts as a full tunnel.
NetworkSample through(const char* destination, int length, const char* device)
{
    NetworkSample sample;
    sample.routes = { route("default", 0, "eth0"), route(destination, length, device) };
    sample.interfaces = { wired(), tunnel(QString::fromLatin1(device)) };
    return sample;
}

// Our tunnel holds `own` and carries a default route. It must never be reported, even though it is
// a tunnel with a default route.
NetworkSample ownTunnel()
{
    NetworkSample sample;
    sample.routes = { route("default", 0, "skerrow0"), route("default", 0, "eth0") };
    sample.interfaces = { wired(), tunnel(QStringLiteral("skerrow0"), { own }) };
    return sample;
}

NetworkSample ownAndAnother()
{
    // Our tunnel does not hide a second one: adding wg0's default route makes the answer "unnamed"
    // again.
    NetworkSample sample = ownTunnel();
    sample.routes.append(route("default", 0, "wg0"));
    sample.interfaces.append(tunnel(QStringLiteral("wg0")));
    return sample;
}

NetworkSample ownAddressElsewhere()
{
    // Only the exact address marks our own interface.
    NetworkSample sample = through("default", 0, "tun3");
    // Index 1 is the tun3 tunnel, because through() puts wired() first.
    sample.interfaces[1].addresses = { QStringLiteral("172.19.0.10") };
    return sample;
}

// A /1 route over a device that is not a tunnel. Breadth alone does not make a VPN; the device
// must be a tunnel.
NetworkSample wideRouteOverEthernet()
{
    NetworkSample sample;
    sample.routes = { route("default", 0, "eth0"), route("0.0.0.0/1", 1, "eth0") };
    sample.interfaces = { wired() };
    return sample;
}

NetworkSample unknownDevice()
{
    // The interface list failed: no device is known to be a tunnel.
    NetworkSample sample = through("default", 0, "tun0");
    // With no interfaces listed, tun0 cannot be shown to be a tunnel, so its default route is not
    // reported.
    sample.interfaces.clear();
    return sample;
}

// The boolean is whether the connection is active: the nmcli reader sets it only for the state
// "activated".
const Service office { QStringLiteral("Office"), true };
const Service home { QStringLiteral("Home"), true };
const Service idle { QStringLiteral("Idle"), false };

} // namespace

// Finds another VPN by its routes.
TEST_P(Detect, Sample)
{
    // A single call on one sample. Confirming across checks is tested separately through
    // OtherVPN::Confirmed.
    EXPECT_EQ(OtherVPN::detect(GetParam().sample), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Detect,
    testing::Values(
        DetectCase { "halvesNamedByTheConnectedService", halves("tun4", { idle, office }), named("Office") },
        DetectCase { "noServiceIsUnnamed", halves("tun4"), unnamed },
        DetectCase { "twoConnectedServicesAreUnnamed", halves("tun4", { office, home }), unnamed },
        DetectCase { "onlyIdleServicesAreUnnamed", halves("tun4", { idle }), unnamed },
        DetectCase { "defaultThroughWireGuard", through("default", 0, "wg0"), unnamed },
        DetectCase { "slashEightCounts", through("10.0.0.0/8", 8, "tun5"), unnamed },
        DetectCase { "slashNineIsASplitTunnel", through("10.0.0.0/9", 9, "tun5"), nothing },
        DetectCase { "companySubnetIsASplitTunnel", through("10.8.0.0/16", 16, "tun5"), nothing },
        DetectCase { "hostRouteIsASplitTunnel", through("192.0.2.7", 32, "tun5"), nothing },
        DetectCase { "multicastIsIgnored", through("224.0.0.0/4", 4, "tun5"), nothing },
        DetectCase { "upperMulticastIsIgnored", through("239.0.0.0/8", 8, "tun5"), nothing },
        DetectCase { "justAboveMulticastCounts", through("240.0.0.0/4", 4, "tun5"), unnamed },
        DetectCase { "ourOwnTunnel", ownTunnel(), nothing },
        DetectCase { "ourOwnTunnelBesideAnother", ownAndAnother(), unnamed },
        DetectCase { "aSimilarAddressIsNotOurs", ownAddressElsewhere(), unnamed },
        DetectCase { "wideRouteOverEthernet", wideRouteOverEthernet(), nothing },
        DetectCase { "unknownDevice", unknownDevice(), nothing }, DetectCase { "empty", NetworkSample {}, nothing }),
    [](const auto& info) { return std::string(info.param.name); });

// displayName gives the service's name when there is one, and otherwise the fixed "Another VPN".
TEST(OtherVPN, DisplayNameFallsBackToAnotherVPN)
{
    EXPECT_EQ(OtherVPN { QStringLiteral("Office") }.displayName(), QStringLiteral("Office"));
    EXPECT_EQ(OtherVPN {}.displayName(), QStringLiteral("Another VPN"));
}

TEST(OtherVPN, ASightingIsConfirmedByTheNextEqualOne)
{
    // Confirmed remembers only the previous sighting. update returns a sighting only when it
    // equals the one before it, so the first of each run returns nothing.
    OtherVPN::Confirmed seen;
    EXPECT_EQ(seen.update(named("Office")), nothing);
    EXPECT_EQ(seen.update(named("Office")), named("Office"));
    EXPECT_EQ(seen.update(named("Office")), named("Office"));
    // Another name starts over, and so does a look that sees nothing.
    EXPECT_EQ(seen.update(named("Home")), nothing);
    // A look that sees nothing clears the memory, so the next "Home" is a first sighting again.
    EXPECT_EQ(seen.update(nothing), nothing);
    EXPECT_EQ(seen.update(named("Home")), nothing);
    EXPECT_EQ(seen.update(named("Home")), named("Home"));
    // Two sightings without a name agree too.
    EXPECT_EQ(seen.update(unnamed), nothing);
    // Two nameless sightings compare equal, so they confirm each other just as named ones do.
    EXPECT_EQ(seen.update(unnamed), unnamed);
}

// --- Reading the tools ---

TEST(NetworkSampler, ReadsTheRoutesOfEveryTableButTheKernelsOwn)
{
    // Canned `ip -j route` output. These entries are dropped: those in table "local" (even the
    // untyped one over eth0), typed ones (unreachable, blackhole, local), one without a usable
    // prefix, and one without a dst. The route from protocol "kernel" in the main table is kept,
    // and a route in table 51820 is read like any other.
    const QString json = QStringLiteral(R"([
        {"dst":"default","gateway":"192.168.1.1","dev":"eth0","protocol":"dhcp","metric":100,"flags":[]},
        {"dst":"192.168.1.0/24","dev":"eth0","protocol":"kernel","scope":"link","flags":[]},
        {"dst":"default","dev":"wg0","table":"51820","scope":"link","flags":[]},
        {"dst":"10.8.0.0/16","dev":"tun0","flags":[]},
        {"dst":"192.0.2.7","dev":"tun0","flags":[]},
        {"type":"unreachable","dst":"default","table":"2022","flags":[]},
        {"type":"blackhole","dst":"0.0.0.0/1","flags":[]},
        {"type":"local","dst":"127.0.0.0/8","dev":"lo","table":"local","flags":[]},
        {"dst":"10.0.0.0/8","table":"local","dev":"eth0","flags":[]},
        {"dst":"default","nexthops":[{"gateway":"10.1.0.1","dev":"tun1"},{"gateway":"10.2.0.1","dev":"tun2"}],"flags":[]},
        {"dst":"bad/prefix","dev":"tun9","flags":[]},
        {"dev":"tun9","flags":[]}
    ])");
    // The multipath default turns into one route per next hop, tun1 and tun2, in the order the
    // hops were listed.
    const QList<Route> expected { route("default", 0, "eth0"), route("192.168.1.0/24", 24, "eth0"),
        route("default", 0, "wg0"), route("10.8.0.0/16", 16, "tun0"), route("192.0.2.7", 32, "tun0"),
        route("default", 0, "tun1"), route("default", 0, "tun2") };
    EXPECT_EQ(NetworkSampler::parseRoutes(json), expected);
}

TEST(NetworkSampler, ReadsTheInterfacesTheirKindAndIPv4Addresses)
{
    // Canned `ip -j -d addr` output. An interface is a tunnel when its info_kind is tun or
    // wireguard, or its link_type is ppp, so tap0 counts despite "ether". A bridge does not count.
    // Only "inet" addresses are kept, and the entry without an ifname is skipped.
    const QString json = QStringLiteral(R"([
        {"ifindex":1,"ifname":"lo","link_type":"loopback","addr_info":[
            {"family":"inet","local":"127.0.0.1","prefixlen":8},{"family":"inet6","local":"::1","prefixlen":128}]},
        {"ifindex":2,"ifname":"eth0","link_type":"ether","addr_info":[{"family":"inet","local":"192.168.1.20"}]},
        {"ifindex":3,"ifname":"skerrow0","link_type":"none","linkinfo":{"info_kind":"tun"},"addr_info":[
            {"family":"inet","local":"172.19.0.1","prefixlen":30}]},
        {"ifindex":4,"ifname":"wg0","link_type":"none","linkinfo":{"info_kind":"wireguard"},"addr_info":[]},
        {"ifindex":5,"ifname":"tap0","link_type":"ether","linkinfo":{"info_kind":"tun"},"addr_info":[]},
        {"ifindex":6,"ifname":"ppp0","link_type":"ppp","addr_info":[{"family":"inet","local":"10.64.0.2"}]},
        {"ifindex":7,"ifname":"br0","link_type":"ether","linkinfo":{"info_kind":"bridge"},"addr_info":[]},
        {"ifindex":8,"link_type":"ether"}
    ])");
    const QList<Interface> expected { { QStringLiteral("lo"), false, { QStringLiteral("127.0.0.1") } },
        { QStringLiteral("eth0"), false, { QStringLiteral("192.168.1.20") } },
        { QStringLiteral("skerrow0"), true, { own } }, { QStringLiteral("wg0"), true, {} },
        { QStringLiteral("tap0"), true, {} }, { QStringLiteral("ppp0"), true, { QStringLiteral("10.64.0.2") } },
        { QStringLiteral("br0"), false, {} } };
    EXPECT_EQ(NetworkSampler::parseInterfaces(json), expected);
}

TEST(NetworkSampler, ReadsTheActiveVPNConnections)
{
    // Terse nmcli lines are NAME:TYPE:STATE. Inside a field, "\:" stands for a colon and "\\" for
    // a backslash. Only vpn and wireguard types are kept, and "activating" gives a connection that
    // is not active. Lines with too few fields and blank lines are skipped.
    const QString terse = QStringLiteral("Home Wi-Fi:802-11-wireless:activated\n"
                                         "Office\\: Berlin:vpn:activated\n"
                                         "wg-home:wireguard:activating\n"
                                         "back\\\\slash:vpn:activated\n"
                                         "broken line\n"
                                         "\n");
    const QList<Service> expected { { QStringLiteral("Office: Berlin"), true }, { QStringLiteral("wg-home"), false },
        { QStringLiteral("back\\slash"), true } };
    EXPECT_EQ(NetworkSampler::parseServices(terse), expected);
}

TEST(NetworkSampler, UnreadableOutputIsNothingSeen)
{
    // Empty text, text that is not JSON, and a JSON object instead of an array all read as empty
    // lists rather than failing.
    for (const QString& text : { QString(), QStringLiteral("not json"), QStringLiteral(R"({"dst":"default"})") }) {
        EXPECT_TRUE(NetworkSampler::parseRoutes(text).isEmpty());
        EXPECT_TRUE(NetworkSampler::parseInterfaces(text).isEmpty());
    }
}

namespace {

// The tools' output by program and first argument; records what was run.
struct CannedTools
{
    QString routes;
    QString addresses;
    QString services;
    // Every run as "path arguments", in call order, so tests can check the commands and whether
    // any sampling happened.
    QStringList ran;

    // The runner captures `this`, so the CannedTools must outlive every sampler made from it. The
    // answer is picked by argument: "route" gives `routes`, "addr" gives `addresses`, and anything
    // else gives `services`.
    NetworkSampler sampler()
    {
        // The answers are copied out: g++ 12 moves a member named in a co_return.
        return NetworkSampler(
            [this](QString path, QStringList arguments, CancelToken) -> QCoro::Task<QString> {
                ran.append(path + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
                if (arguments.contains(QLatin1String("route"))) {
                    co_return QString(routes);
                }
                if (arguments.contains(QLatin1String("addr"))) {
                    co_return QString(addresses);
                }
                co_return QString(services);
            },
            NetworkSampler::Tools { QStringLiteral("/test/ip"), QStringLiteral("/test/nmcli") });
    }
};

// Two /1 routes through tun4, the halves() pattern, beside eth0's default.
const QString vpnRoutes = QStringLiteral(R"([{"dst":"default","dev":"eth0","flags":[]},
    {"dst":"0.0.0.0/1","dev":"tun4","flags":[]},{"dst":"128.0.0.0/1","dev":"tun4","flags":[]}])");
// Marks tun4 as a tunnel, through info_kind "tun", so the routes above count.
const QString vpnAddresses = QStringLiteral(R"([{"ifname":"eth0","link_type":"ether","addr_info":[]},
    {"ifname":"tun4","link_type":"none","linkinfo":{"info_kind":"tun"},"addr_info":[]}])");

} // namespace

TEST(NetworkSampler, RunsTheThreeToolsInOrderWithTheirArguments)
{
    CannedTools tools { vpnRoutes, vpnAddresses, QStringLiteral("Office:vpn:activated\n"), {} };
    const NetworkSampler sampler = tools.sampler();
    // The sampler asks for routes, then addresses, then services. The check below names the result
    // after the one active "Office" VPN.
    const NetworkSample sample = runTask([&] { return sampler.sample(); });
    EXPECT_EQ(tools.ran,
        QStringList({ QStringLiteral("/test/ip -j -4 route show table all"), QStringLiteral("/test/ip -j -d addr show"),
            QStringLiteral("/test/nmcli -t -f NAME,TYPE,STATE connection show --active") }));
    EXPECT_EQ(OtherVPN::detect(sample), named("Office"));
}

// --- One network check ---

namespace {

class NetworkCheckTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(warpDir.isValid());
        // Set before any check is made, because warp-cli reads it when it runs. TearDown removes
        // it so later tests do not inherit this directory.
        qputenv("FAKE_WARP_DIR", warpDir.path().toUtf8());
    }
    void TearDown() override { qunsetenv("FAKE_WARP_DIR"); }

    void setWarp(const QByteArray& status) { ASSERT_TRUE(TestFiles::write(warpDir.filePath("status"), status)); }

    NetworkCheck makeCheck()
    {
        const QString cli = TunneldProcess::fakesBin() + QStringLiteral("/warp-cli");
        // Warp and NetworkCheck share the fixture's manual clock, so tests move time for both at
        // once. The sampler reads the fixture's `tools`, so changes to it apply to later checks.
        return NetworkCheck(Warp(cli, clock), tools.sampler(), clock);
    }

    // One check as the tunnel model runs it: WARP first, then another VPN given that answer.
    std::pair<bool, std::optional<OtherVPN>> check(NetworkCheck& check)
    {
        // The answer from WARP is passed on: when WARP is connected, otherVPN does not sample and
        // restarts its confirmation.
        const bool warp = runTask([&] { return check.warpConnected(); });
        const auto vpn = runTask([&] { return check.otherVPN(warp); });
        return { warp, vpn };
    }

    QTemporaryDir warpDir;
    ManualClock clock;
    CannedTools tools { vpnRoutes, vpnAddresses, QStringLiteral("Office:vpn:activated\n"), {} };
};

} // namespace

TEST_F(NetworkCheckTest, AVPNShowsFromTheSecondCheckInARow)
{
    // The first sighting of "Office" is unconfirmed, and the second in a row reports it.
    NetworkCheck network = makeCheck();
    EXPECT_EQ(check(network), std::make_pair(false, nothing));
    EXPECT_EQ(check(network), std::make_pair(false, named("Office")));
    // Without the tun4 routes the sample is empty, and the report clears at once rather than
    // waiting for a second miss.
    tools.routes = QStringLiteral(R"([{"dst":"default","dev":"eth0","flags":[]}])");
    EXPECT_EQ(check(network), std::make_pair(false, nothing)) << "gone at the first check that misses it";
}

TEST_F(NetworkCheckTest, WhileWarpIsConnectedNoVPNIsLookedForAndTheMemoryStartsOver)
{
    NetworkCheck network = makeCheck();
    EXPECT_EQ(check(network).second, nothing);
    setWarp("Status update: Connected\n");
    // Cleared so the next assertion sees only the tool runs of the check made while WARP is
    // connected.
    tools.ran.clear();
    EXPECT_EQ(check(network), std::make_pair(true, nothing));
    EXPECT_TRUE(tools.ran.isEmpty()) << "no sampling while WARP is connected";
    setWarp("Status update: Disconnected\n");
    // The sighting from before WARP was forgotten, so this is a first sighting again.
    EXPECT_EQ(check(network), std::make_pair(false, nothing)) << "the sighting before WARP does not count";
    EXPECT_EQ(check(network), std::make_pair(false, named("Office")));
}

TEST_F(NetworkCheckTest, DisconnectingWarpAsksAgainTwoSecondsLater)
{
    setWarp("Status update: Connected\n");
    ASSERT_TRUE(TestFiles::write(warpDir.filePath("after-disconnect"), "Status update: Connected\n"));
    NetworkCheck network = makeCheck();
    std::optional<bool> stillOn;
    const auto run = [&]() -> QCoro::Task<> { stillOn = co_await network.disconnectWarp(); };
    auto task = run();
    // The tool's own 5 s limit is the first sleeper; the pause after it is the 2 s one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.nextWake() == std::chrono::milliseconds(2000); }, 10000));
    EXPECT_EQ(TestFiles::read(warpDir.filePath("calls")), "disconnect\n");
    // One millisecond short of the pause: settling shows that no status call has been made yet.
    clock.advance(1999ms);
    ManualClock::settle();
    EXPECT_EQ(TestFiles::read(warpDir.filePath("calls")), "disconnect\n");
    // This reaches the 2 s wake. The status question then runs, and its answer lands in stillOn.
    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stillOn.has_value(); }, 10000));
    EXPECT_TRUE(*stillOn) << "WARP turned itself back on";
    EXPECT_EQ(TestFiles::read(warpDir.filePath("calls")), "disconnect\nstatus\n");
}
