/*
 * Checks the tunnel's small value types: route modes and their raw words, settings tab titles,
 * Phase equality, ServerInfo JSON decoding, the OtherVPN name, the silent-server notice key and
 * launch rule, and how a helper status line splits into fields. The table-driven suites use gtest
 * value parameters; each case is printed and named by its name field through PrintTo and the name
 * generator passed to INSTANTIATE_TEST_SUITE_P.
 */
#include "tunnel/HelperStatus.h"
#include "tunnel/OtherVPN.h"
#include "tunnel/Phase.h"
#include "tunnel/RouteMode.h"
#include "tunnel/ServerInfo.h"
#include "tunnel/SettingsTab.h"
#include "tunnel/SilentServerNotice.h"

#include <gtest/gtest.h>

#include <ostream>

// Parsing is exact: "Smart", "smart\n" and an empty string are all rejected, so text read straight
// from a file with its line feed does not parse.
TEST(RouteModeTest, RawValuesAndOrder)
{
    ASSERT_EQ(allRouteModes.size(), 2u);
    EXPECT_EQ(allRouteModes[0], RouteMode::Smart);
    EXPECT_EQ(allRouteModes[1], RouteMode::Global);
    EXPECT_EQ(rawValue(RouteMode::Smart), QStringLiteral("smart"));
    EXPECT_EQ(rawValue(RouteMode::Global), QStringLiteral("global"));
    EXPECT_EQ(routeModeFromRaw(QStringLiteral("global")), RouteMode::Global);
    EXPECT_EQ(routeModeFromRaw(QStringLiteral("smart")), RouteMode::Smart);
    EXPECT_EQ(routeModeFromRaw(QStringLiteral("Smart")), std::nullopt);
    EXPECT_EQ(routeModeFromRaw(QStringLiteral("smart\n")), std::nullopt);
    EXPECT_EQ(routeModeFromRaw(QString()), std::nullopt);
}

// Exactly three tabs, titled Server, Devices and App in that order.
TEST(SettingsTabTest, TitlesInOrder)
{
    ASSERT_EQ(allSettingsTabs.size(), 3u);
    EXPECT_EQ(title(allSettingsTabs[0]), QStringLiteral("Server"));
    EXPECT_EQ(title(allSettingsTabs[1]), QStringLiteral("Devices"));
    EXPECT_EQ(title(allSettingsTabs[2]), QStringLiteral("App"));
}

// A default Phase equals off. connected compares both its number and its optional protocol, failed
// and blockedByVPN differ even with the same text, off differs from turnedOff, and text returns
// the blocking VPN's name.
TEST(PhaseTest, EqualOnlyWithEqualPayloads)
{
    EXPECT_EQ(Phase(), Phase::off());
    EXPECT_EQ(Phase::connected(42, QStringLiteral("reality")), Phase::connected(42, QStringLiteral("reality")));
    EXPECT_NE(Phase::connected(42, QStringLiteral("reality")), Phase::connected(43, QStringLiteral("reality")));
    EXPECT_NE(Phase::connected(42, QStringLiteral("reality")), Phase::connected(42, std::nullopt));
    EXPECT_NE(Phase::failed(QStringLiteral("a")), Phase::failed(QStringLiteral("b")));
    EXPECT_NE(Phase::failed(QStringLiteral("a")), Phase::blockedByVPN(QStringLiteral("a")));
    EXPECT_NE(Phase::off(), Phase::turnedOff());
    EXPECT_EQ(Phase::blockedByVPN(QStringLiteral("Corp")).text(), QStringLiteral("Corp"));
}

// An expected value of nullopt means fromJson must reject the bytes.
struct ServerInfoCase
{
    const char* name;
    QByteArray json;
    std::optional<ServerInfo> expected;
};

// Prints only the name, so a failing case is reported by name instead of by its JSON bytes.
void PrintTo(const ServerInfoCase& c, std::ostream* os)
{
    *os << c.name;
}

class ServerInfoDecoding : public ::testing::TestWithParam<ServerInfoCase>
{
};

TEST_P(ServerInfoDecoding, DecodesOnlyCompleteRecords)
{
    EXPECT_EQ(ServerInfo::fromJson(GetParam().json), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerInfoDecoding,
    ::testing::Values(ServerInfoCase { "complete", R"({"name":"Tokyo","server":"203.0.113.7","port":443})",
                          ServerInfo { QStringLiteral("Tokyo"), QStringLiteral("203.0.113.7"), 443 } },
        ServerInfoCase { "extraMembersIgnored", R"({"name":"A","server":"h","port":8443,"reality":{}})",
            ServerInfo { QStringLiteral("A"), QStringLiteral("h"), 8443 } },
        ServerInfoCase { "empty", "", std::nullopt }, ServerInfoCase { "notAnObject", R"([1,2])", std::nullopt },
        ServerInfoCase { "noName", R"({"server":"h","port":1})", std::nullopt },
        ServerInfoCase { "noServer", R"({"name":"A","port":1})", std::nullopt },
        ServerInfoCase { "noPort", R"({"name":"A","server":"h"})", std::nullopt },
        ServerInfoCase { "portAsText", R"({"name":"A","server":"h","port":"443"})", std::nullopt },
        ServerInfoCase { "portFraction", R"({"name":"A","server":"h","port":443.5})", std::nullopt },
        ServerInfoCase { "serverAsNumber", R"({"name":"A","server":7,"port":443})", std::nullopt },
        ServerInfoCase { "garbage", "not json", std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

// With no name the display name falls back to "Another VPN"; equality follows the name, so a named
// and an unnamed value differ.
TEST(OtherVPNTest, DisplayNameAndEquality)
{
    EXPECT_EQ(OtherVPN {}.displayName(), QStringLiteral("Another VPN"));
    EXPECT_EQ(OtherVPN { QStringLiteral("Corp VPN") }.displayName(), QStringLiteral("Corp VPN"));
    EXPECT_EQ(OtherVPN {}, OtherVPN {});
    EXPECT_NE(OtherVPN { QStringLiteral("A") }, OtherVPN {});
    EXPECT_EQ(OtherVPN::ownAddress, QStringLiteral("172.19.0.1"));
}

TEST(SilentServerNoticeTest, KeyAndLaunchDecision)
{
    EXPECT_EQ(SilentServerNotice::key(QStringLiteral("203.0.113.7"), 8443), QStringLiteral("203.0.113.7:8443"));
    const QString key = QStringLiteral("h:1");
    EXPECT_TRUE(SilentServerNotice::showsAtLaunch(key, key, false));
    EXPECT_FALSE(SilentServerNotice::showsAtLaunch(key, key, true));
    EXPECT_FALSE(SilentServerNotice::showsAtLaunch(std::nullopt, key, false));
    EXPECT_FALSE(SilentServerNotice::showsAtLaunch(key, std::nullopt, false));
    EXPECT_FALSE(SilentServerNotice::showsAtLaunch(key, QStringLiteral("h:2"), false));
}

// runsSmart is the expected runningIn(Smart); errorMessage is checked only when the parsed status
// is an error.
struct StatusCase
{
    const char* name;
    QString text;
    HelperStatus expected;
    bool runsSmart;
    QString errorMessage;
};

void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class HelperStatusParsing : public ::testing::TestWithParam<StatusCase>
{
};

// The cases show the split: leading spaces skipped, then a state word, a mode word, and the rest
// after one separating space. "  running   smart  a  b" gives running, smart and " a  b".
// "stopped\n" stays one field with its line feed, and an error's message is trimmed, with
// "sing-box stopped" when none is given.
TEST_P(HelperStatusParsing, SplitsIntoAtMostThreeFields)
{
    const StatusCase& c = GetParam();
    const HelperStatus status = HelperStatus::parse(c.text);
    EXPECT_EQ(status, c.expected);
    EXPECT_EQ(status.runningIn(RouteMode::Smart), c.runsSmart);
    if (status.isError()) {
        EXPECT_EQ(status.errorMessage(), c.errorMessage);
    }
}

// Empty text used where no error message is expected.
const QString none;

INSTANTIATE_TEST_SUITE_P(Forms, HelperStatusParsing,
    ::testing::Values(
        StatusCase { "runningWithDetail", QStringLiteral("running smart since 2026-01-01T00:00:00Z\n"),
            { QStringLiteral("running"), QStringLiteral("smart"), QStringLiteral("since 2026-01-01T00:00:00Z\n") },
            true, none },
        StatusCase { "runningWithoutDetail", QStringLiteral("running smart"),
            { QStringLiteral("running"), QStringLiteral("smart"), std::nullopt }, true, none },
        // A line feed right after the mode belongs to the mode.
        StatusCase { "runningLineFeedAfterMode", QStringLiteral("running smart\n"),
            { QStringLiteral("running"), QStringLiteral("smart\n"), std::nullopt }, false, none },
        StatusCase { "runningOtherMode", QStringLiteral("running global x\n"),
            { QStringLiteral("running"), QStringLiteral("global"), QStringLiteral("x\n") }, false, none },
        StatusCase { "leadingAndInnerSpaces", QStringLiteral("  running   smart  a  b"),
            { QStringLiteral("running"), QStringLiteral("smart"), QStringLiteral(" a  b") }, true, none },
        StatusCase { "errorAlone", QStringLiteral("error"), { QStringLiteral("error"), std::nullopt, std::nullopt },
            false, QStringLiteral("sing-box stopped") },
        StatusCase { "errorWithModeOnly", QStringLiteral("error smart\n"),
            { QStringLiteral("error"), QStringLiteral("smart\n"), std::nullopt }, false,
            QStringLiteral("sing-box stopped") },
        StatusCase { "errorWithMessage", QStringLiteral("error smart  sing-box is not installed. \n"),
            { QStringLiteral("error"), QStringLiteral("smart"), QStringLiteral(" sing-box is not installed. \n") },
            false, QStringLiteral("sing-box is not installed.") },
        StatusCase { "stopped", QStringLiteral("stopped\n"),
            { QStringLiteral("stopped\n"), std::nullopt, std::nullopt }, false, none },
        StatusCase { "empty", QString(), { QString(), std::nullopt, std::nullopt }, false, none },
        StatusCase { "garbage", QStringLiteral("\x01\x02zz"),
            { QStringLiteral("\x01\x02zz"), std::nullopt, std::nullopt }, false, none }),
    [](const auto& info) { return std::string(info.param.name); });
