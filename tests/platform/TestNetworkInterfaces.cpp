/*
 * Checks how NetworkInterfaces picks physical interfaces from a tree built by FakeNetTree under
 * its own root. Each Case adds one interface, changed from the defaults by a small lambda, and
 * checks whether physical() lists it. Other tests fix the order: interfaces with a default route
 * come first, lowest metric first, and the rest follow by index. An empty or missing root gives
 * none, and routeTo asks the kernel about a real address.
 */
#include "fakes/FakeNetTree.h"
#include "platform/NetworkInterfaces.h"

#include <gtest/gtest.h>

namespace {

using Interface = FakeNetTree::Interface;

struct Case
{
    const char* name;
    Interface interface;
    bool physical;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// A plain function pointer is enough because every lambda passed in captures nothing. Apart from
// the name, the interface keeps FakeNetTree's defaults, which the WiredEthernet row shows count as
// physical.
Interface make(const char* name, void (*change)(Interface&) = nullptr)
{
    Interface interface;
    interface.name = QString::fromLatin1(name);
    if (change) {
        change(interface);
    }
    return interface;
}

class PhysicalInterface : public testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(PhysicalInterface, IsClassified)
{
    FakeNetTree tree;
    tree.add(GetParam().interface);
    const QStringList found = NetworkInterfaces(tree.root()).physical();
    // The list that was found is printed when the expectation fails.
    EXPECT_EQ(found.contains(GetParam().interface.name), GetParam().physical) << found.join(u',').toStdString();
}

// Being up counts even with operstate unknown. A down operstate, being administratively down,
// having no device, being a bridge, having tun flags, a wwan devtype or a master each exclude the
// interface.
INSTANTIATE_TEST_SUITE_P(Kinds, PhysicalInterface,
    testing::Values(Case { "WiredEthernet", make("enp3s0"), true },
        Case { "WiFi", make("wlp2s0", [](Interface& i) { i.wireless = true; }), true },
        Case { "UnknownOperstateButUp", make("eth0", [](Interface& i) { i.operstate = QStringLiteral("unknown"); }),
            true },
        Case { "CableUnplugged", make("eth0", [](Interface& i) { i.operstate = QStringLiteral("down"); }), false },
        Case { "AdministrativelyDown", make("eth0", [](Interface& i) { i.up = false; }), false },
        Case { "VethHasNoDevice", make("veth1a2b", [](Interface& i) { i.device = false; }), false },
        Case { "DockerBridge",
            make("docker0",
                [](Interface& i) {
                    i.device = false;
                    i.bridge = true;
                }),
            false },
        Case { "TunDevice",
            make("tun0",
                [](Interface& i) {
                    i.type = 65534;
                    i.device = false;
                    i.tunFlags = true;
                    i.operstate = QStringLiteral("unknown");
                }),
            false },
        Case { "TapDevice",
            make("tap0",
                [](Interface& i) {
                    // The tap case keeps the default type, so no device and the tun flags alone
                    // are enough to exclude it.
                    i.device = false;
                    i.tunFlags = true;
                }),
            false },
        Case { "WireGuard",
            make("wg0",
                [](Interface& i) {
                    // Unlike tun0, this case sets no tun flags, yet it is still excluded.
                    i.type = 65534;
                    i.device = false;
                    i.operstate = QStringLiteral("unknown");
                }),
            false },
        Case { "Loopback",
            make("lo",
                [](Interface& i) {
                    i.type = 772;
                    i.device = false;
                    i.operstate = QStringLiteral("unknown");
                }),
            false },
        Case { "MobileBroadband", make("wwan0", [](Interface& i) { i.devtype = QStringLiteral("wwan"); }), false },
        Case { "PortOfABridge", make("enp4s0", [](Interface& i) { i.master = true; }), false }),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(NetworkInterfaces, InterfacesWithADefaultRouteComeFirstThenIndexOrder)
{
    FakeNetTree tree;
    tree.add(make("eth1", [](Interface& i) { i.index = 3; }));
    tree.add(make("wlan0", [](Interface& i) {
        i.index = 5;
        i.wireless = true;
    }));
    tree.add(make("eth0", [](Interface& i) { i.index = 2; }));
    tree.add(make("tun0", [](Interface& i) {
        i.index = 9;
        i.type = 65534;
        i.device = false;
    }));
    // A VPN holds the best default route; the physical interface with the next one is where
    // traffic goes without it, even though a wired port has a lower index.
    tree.addDefaultRoute(QStringLiteral("tun0"), 0);
    // The metric 600 puts wlan0 ahead of eth0 and eth1, which have no default route, even though
    // they have lower indexes. tun0 has the best route but is not physical.
    tree.addDefaultRoute(QStringLiteral("wlan0"), 600);
    const NetworkInterfaces interfaces(tree.root());
    EXPECT_EQ(interfaces.physical(),
        (QStringList { QStringLiteral("wlan0"), QStringLiteral("eth0"), QStringLiteral("eth1") }));

    FakeNetTree second;
    second.add(make("eth0", [](Interface& i) { i.index = 2; }));
    second.add(make("wlan0", [](Interface& i) {
        i.index = 5;
        i.wireless = true;
    }));
    second.addDefaultRoute(QStringLiteral("eth0"), 100);
    // Both have default routes, so the lower metric (50) ranks wlan0 ahead of eth0's 100, whatever
    // the index.
    second.addDefaultRoute(QStringLiteral("wlan0"), 50);
    EXPECT_EQ(
        NetworkInterfaces(second.root()).physical(), (QStringList { QStringLiteral("wlan0"), QStringLiteral("eth0") }));
    // firstPhysical is the head of that same ordering.
    EXPECT_EQ(NetworkInterfaces(second.root()).firstPhysical(), QStringLiteral("wlan0"));
}

TEST(NetworkInterfaces, NoInterfacesMeansNone)
{
    FakeNetTree tree;
    EXPECT_EQ(NetworkInterfaces(tree.root()).firstPhysical(), std::nullopt);
    // A root that does not exist gives nullopt rather than an error.
    EXPECT_EQ(NetworkInterfaces(QStringLiteral("/nonexistent-root")).firstPhysical(), std::nullopt);
}

TEST(NetworkInterfaces, TheKernelRoutesLoopbackThroughLo)
{
    // Asks the running kernel, so this depends on the host having lo.
    const auto route = NetworkInterfaces::routeTo(QHostAddress(QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(route.has_value());
    EXPECT_EQ(route->device, QStringLiteral("lo"));
    EXPECT_FALSE(route->tunnel);
}
