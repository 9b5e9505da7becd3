/*
 * Tests the captive-portal check in layers. First it checks parsing a raw HTTP reply, the two
 * classifiers for the detection page and the fallback address, the exact request bytes and the
 * addresses taken from the build. Then it runs whole probes against scripted loopback peers in
 * real time through LiveClock. In every peer case the fallback is asked only when the first answer
 * classifies as unknown. Further tests cover tying requests to the physical interface, cancelling,
 * the reply cap, leftover descriptors and an interface table that hangs, the last on a manual
 * clock.
 */
#include "fakes/FakeNetTree.h"
#include "fakes/ManualClock.h"
#include "fakes/ScriptedPeer.h"
#include "platform/BuildInfo.h"
#include "platform/Cancelled.h"
#include "platform/LiveClock.h"
#include "platform/NetworkInterfaces.h"
#include "support/RunTask.h"
#include "tunnel/CaptivePortal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTimer>

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Result = CaptivePortal::Result;

// Names a Result in GoogleTest output. Any value other than open or loginNeeded prints as
// "unknown".
void PrintTo(Result result, std::ostream* out)
{
    *out << (result == Result::open ? "open" : result == Result::loginNeeded ? "loginNeeded" : "unknown");
}

namespace {

// The fallback's open location. A redirect to this HTTPS address, or to a path under it, counts as
// open.
const QString kOpenLocation = QStringLiteral("https://192.0.2.53");

// A build whose detection host and fallback are documentation names: the requests carry them
// wherever the tests send them.
BuildInfo testBuild()
{
    // Starts from a default BuildInfo and replaces only the two addresses.
    BuildInfo build;
    build.captivePortalHost = QStringLiteral("captive.example.test");
    build.captiveFallbackAddress = QStringLiteral("192.0.2.53");
    return build;
}

// --- Reading a reply ---

struct ParseCase
{
    const char* name;
    QByteArray reply;
    // Empty when the reply has no readable status line.
    std::optional<int> status;
    // Empty when no header line is a Location. An empty string when a Location header has no
    // value.
    std::optional<QString> location;
    // Everything after the first empty line. Empty when there is no such line.
    QString body;
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class Parse : public testing::TestWithParam<ParseCase>
{
};

} // namespace

TEST_P(Parse, ReadsStatusLocationAndBody)
{
    // parse works on raw bytes, exactly as they came off the socket.
    const auto reply = CaptivePortal::parse(GetParam().reply);
    EXPECT_EQ(reply.status, GetParam().status);
    EXPECT_EQ(reply.location, GetParam().location);
    EXPECT_EQ(reply.body, GetParam().body);
}

// The reply must begin with "HTTP" at once. The status is the second field after runs of spaces
// and must be all digits. A reply with no status still yields its body, as OnlyOneField shows.
// Location matches in any case only when the colon follows the name directly, and its value is
// trimmed. The first Location wins, and lines after the empty line are body. Invalid UTF-8 becomes
// U+FFFD.
INSTANTIATE_TEST_SUITE_P(Replies, Parse,
    testing::Values(ParseCase { "SuccessPage",
                        "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<HTML><TITLE>Success</TITLE></HTML>", 200,
                        std::nullopt, QStringLiteral("<HTML><TITLE>Success</TITLE></HTML>") },
        ParseCase { "NotHttp", "garbage\r\n\r\nbody", std::nullopt, std::nullopt, QString() },
        ParseCase { "LeadingBlankIsNotHttp", " HTTP/1.1 200 OK\r\n\r\nx", std::nullopt, std::nullopt, QString() },
        ParseCase { "NoEmptyLineMeansNoBody", "HTTP/1.1 200 OK\r\nServer: x\r\n<title>Success</title>", 200,
            std::nullopt, QString() },
        ParseCase { "RunsOfSpacesAndTrimmedLocation",
            "HTTP/1.1   302   Found\r\nLocation:  \t https://portal.example/login \t\r\n\r\n", 302,
            QStringLiteral("https://portal.example/login"), QString() },
        ParseCase { "LocationInAnyCase", "HTTP/1.1 301 Moved\r\nLOCATION: https://a/\r\n\r\n", 301,
            QStringLiteral("https://a/"), QString() },
        ParseCase { "SpaceBeforeTheColonIsNoLocation", "HTTP/1.1 301 Moved\r\nLocation : https://a/\r\n\r\n", 301,
            std::nullopt, QString() },
        ParseCase { "FirstLocationWins",
            "HTTP/1.1 302 Found\r\nlocation: https://one/\r\nLocation: https://two/\r\n\r\n", 302,
            QStringLiteral("https://one/"), QString() },
        ParseCase { "LocationInTheBodyDoesNotCount", "HTTP/1.1 302 Found\r\n\r\nLocation: https://a/", 302,
            std::nullopt, QStringLiteral("Location: https://a/") },
        ParseCase { "EmptyLocation", "HTTP/1.1 302 Found\r\nLocation:\r\n\r\n", 302, QString(), QString() },
        ParseCase { "StatusNotANumber", "HTTP/1.1 abc OK\r\n\r\n", std::nullopt, std::nullopt, QString() },
        ParseCase { "StatusWithTrailingLetters", "HTTP/1.1 200x OK\r\n\r\n", std::nullopt, std::nullopt, QString() },
        ParseCase { "OnlyOneField", "HTTP/1.1\r\n\r\nbody", std::nullopt, std::nullopt, QStringLiteral("body") },
        ParseCase { "InvalidUtf8IsReplaced", QByteArray("HTTP/1.0 200 OK\r\n\r\n\xff<title>Success</title>"), 200,
            std::nullopt, QStringLiteral("\uFFFD<title>Success</title>") }),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

namespace {

// --- The two classifiers ---

struct ClassifyCase
{
    const char* name;
    std::optional<int> status;
    QString body;
    Result expected;
};

void PrintTo(const ClassifyCase& c, std::ostream* out)
{
    *out << c.name;
}

class Classify : public testing::TestWithParam<ClassifyCase>
{
};

} // namespace

TEST_P(Classify, FirstReply)
{
    // classify sees only the status and the body, never the Location.
    EXPECT_EQ(CaptivePortal::classify(GetParam().status, GetParam().body), GetParam().expected);
}

// Only a 200 with a Success title, in any letter case, is open. Any other 200 body, every 3xx and
// 511 need a login. No status and the other codes (204, 299, 4xx, 500, 510) are unknown. The 404
// case shows that the title counts only on a 200.
INSTANTIATE_TEST_SUITE_P(Table, Classify,
    testing::Values(
        ClassifyCase { "NoStatus", std::nullopt, QStringLiteral("<TITLE>Success</TITLE>"), Result::unknown },
        ClassifyCase { "SuccessTitle", 200, QStringLiteral("<HTML><TITLE>Success</TITLE></HTML>"), Result::open },
        ClassifyCase { "SuccessTitleLowerCase", 200, QStringLiteral("<title>success</title>"), Result::open },
        ClassifyCase { "SuccessTitleMixedCase", 200, QStringLiteral("<Title>SUCCESS</tItLe>"), Result::open },
        ClassifyCase { "SignInPageInstead", 200, QStringLiteral("<title>Sign in</title>"), Result::loginNeeded },
        ClassifyCase { "EmptyBody", 200, QString(), Result::loginNeeded },
        ClassifyCase { "Status300", 300, QString(), Result::loginNeeded },
        ClassifyCase { "Status302", 302, QString(), Result::loginNeeded },
        ClassifyCase { "Status399", 399, QString(), Result::loginNeeded },
        ClassifyCase { "Status511", 511, QString(), Result::loginNeeded },
        ClassifyCase { "Status204", 204, QString(), Result::unknown },
        ClassifyCase { "Status299", 299, QString(), Result::unknown },
        ClassifyCase { "Status400", 400, QString(), Result::unknown },
        ClassifyCase { "Status404", 404, QStringLiteral("<TITLE>Success</TITLE>"), Result::unknown },
        ClassifyCase { "Status500", 500, QString(), Result::unknown },
        ClassifyCase { "Status510", 510, QString(), Result::unknown }),
    [](const testing::TestParamInfo<ClassifyCase>& info) { return std::string(info.param.name); });

namespace {

struct FallbackCase
{
    const char* name;
    std::optional<int> status;
    std::optional<QString> location;
    // What the fallback reply means, given the open location kOpenLocation.
    Result expected;
};

void PrintTo(const FallbackCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClassifyFallback : public testing::TestWithParam<FallbackCase>
{
};

} // namespace

TEST_P(ClassifyFallback, FallbackReply)
{
    // classifyFallback decides on the status and Location against the open location, never on the
    // body.
    EXPECT_EQ(
        CaptivePortal::classifyFallback(GetParam().status, GetParam().location, kOpenLocation), GetParam().expected);
}

// Open only for a 3xx whose Location is the HTTPS address exactly or the address followed by a
// path. Other redirects, including plain HTTP, a missing Location and a look-alike host, need a
// login, as do 200 and 511. No status, 204 and 404 stay unknown.
INSTANTIATE_TEST_SUITE_P(Table, ClassifyFallback,
    testing::Values(FallbackCase { "NoStatus", std::nullopt, kOpenLocation, Result::unknown },
        FallbackCase { "RedirectHomeWithPath", 301, kOpenLocation + QStringLiteral("/"), Result::open },
        FallbackCase { "RedirectHomeExactly", 302, kOpenLocation, Result::open },
        FallbackCase { "RedirectHomeWithQuery", 308, kOpenLocation + QStringLiteral("/dns?x=1"), Result::open },
        FallbackCase { "RedirectElsewhere", 302, QStringLiteral("https://portal.example/login"), Result::loginNeeded },
        FallbackCase { "RedirectWithoutLocation", 302, std::nullopt, Result::loginNeeded },
        FallbackCase { "RedirectToPlainHttp", 301, QStringLiteral("http://192.0.2.53/"), Result::loginNeeded },
        // A host whose name merely begins with the resolver's address is not the resolver.
        FallbackCase { "RedirectToALookAlikeHost", 302, QStringLiteral("https://192.0.2.53.portal.example/"),
            Result::loginNeeded },
        FallbackCase { "Status200", 200, std::nullopt, Result::loginNeeded },
        FallbackCase { "Status511", 511, std::nullopt, Result::loginNeeded },
        FallbackCase { "Status204", 204, std::nullopt, Result::unknown },
        FallbackCase { "Status404", 404, std::nullopt, Result::unknown }),
    [](const testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

// An HTTP/1.0 request with Connection: close, so the reply ends when the peer closes. ask() reads
// until that happens or the time-out passes.
TEST(CaptivePortal, RequestBytesAreExact)
{
    EXPECT_EQ(CaptivePortal::request(QStringLiteral("/hotspot-detect.html"), QStringLiteral("detect.example")),
        QByteArray("GET /hotspot-detect.html HTTP/1.0\r\n"
                   "Host: detect.example\r\n"
                   "User-Agent: CaptiveNetworkSupport/1.0 wispr\r\n"
                   "Connection: close\r\n"
                   "\r\n"));
}

TEST(CaptivePortal, AddressesComeFromTheBuild)
{
    const BuildInfo build = testBuild();
    // The login page is the plain HTTP detection URL on the build's host. The fallback's open
    // location is HTTPS to the build's fallback address.
    EXPECT_EQ(CaptivePortal::loginPage(build), QStringLiteral("http://captive.example.test/hotspot-detect.html"));
    EXPECT_EQ(CaptivePortal::fallbackOpenLocation(build), kOpenLocation);
    const auto options = CaptivePortal::Options(build);
    EXPECT_EQ(options.host, QStringLiteral("captive.example.test"));
    EXPECT_EQ(options.hostName, QStringLiteral("captive.example.test"));
    // Both requests default to port 80, go around the tunnel, and wait five seconds each.
    EXPECT_EQ(options.port, 80);
    EXPECT_EQ(options.fallbackHost, QStringLiteral("192.0.2.53"));
    EXPECT_EQ(options.fallbackHostName, QStringLiteral("192.0.2.53"));
    EXPECT_EQ(options.fallbackPort, 80);
    EXPECT_EQ(options.fallbackOpenLocation, kOpenLocation);
    EXPECT_TRUE(options.aroundTunnel);
    EXPECT_EQ(options.timeout, 5s);

    // The bundled build names hosts for both.
    const auto bundled = CaptivePortal::Options(BuildInfo::bundled());
    // The bundled build names both hosts, so neither default is empty.
    EXPECT_FALSE(bundled.host.isEmpty());
    EXPECT_FALSE(bundled.fallbackHost.isEmpty());
}

// --- Whole probes against scripted raw peers on loopback ---

// The friend of CaptivePortal that lets the tests reach its one raw request.
class CaptivePortalPeers : public testing::Test
{
protected:
    // Sends one request for the detection path, with Host set to detect.example, to a loopback
    // port. It yields the raw reply, or nothing when the reply did not finish in time.
    QCoro::Task<std::optional<QByteArray>> ask(quint16 port, std::chrono::milliseconds timeout)
    {
        return CaptivePortal::ask(QStringLiteral("127.0.0.1"), port, QStringLiteral("detect.example"),
            QStringLiteral("/hotspot-detect.html"), std::nullopt, timeout, CancelToken(), live);
    }

    // The test build's probe, sent to loopback peers.
    static CaptivePortal::Options options(quint16 port, quint16 fallbackPort, std::chrono::milliseconds timeout = 2s)
    {
        // Starts from the test build so the Host headers carry its names. It then points both
        // connections at loopback and turns off the interface tie, which would otherwise need a
        // physical interface.
        CaptivePortal::Options o = CaptivePortal::Options(testBuild());
        o.host = QStringLiteral("127.0.0.1");
        o.port = port;
        o.fallbackHost = QStringLiteral("127.0.0.1");
        o.fallbackPort = fallbackPort;
        o.aroundTunnel = false;
        o.timeout = timeout;
        return o;
    }

    // Runs the whole probe in real time, using the fixture's interface table.
    QCoro::Task<Result> probe(CaptivePortal::Options o) { return CaptivePortal::probe(std::move(o), live, interfaces); }

    // The peers are real, and so is the time they take.
    LiveClock live;
    // Without a tree of the test's own, no physical interface.
    FakeNetTree noInterfaces;
    // An empty tree, so this table lists no interface.
    NetworkInterfaces interfaces { noInterfaces.root() };
};

namespace {

constexpr auto kClose = ScriptedPeer::Script::ReplyAndClose;
constexpr auto kSilent = ScriptedPeer::Script::Silent;

// A full success page: status 200, an empty line, then a body with the Success title.
const QByteArray kSuccess = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                            "<HTML><HEAD><TITLE>Success</TITLE></HEAD><BODY>Success</BODY></HTML>";
// A redirect to the fallback's own HTTPS address, with extra spaces before the value that parsing
// trims.
const QByteArray kHome = "HTTP/1.1 301 Moved Permanently\r\nLocation:   https://192.0.2.53/\r\n\r\n";

// What the detection host and the fallback address answer, and what the probe makes of it.
struct PeerCase
{
    const char* name;
    QByteArray first;
    ScriptedPeer::Script firstScript = kClose;
    // By default the fallback redirects home, so it answers open if it is asked.
    QByteArray fallback = kHome;
    ScriptedPeer::Script fallbackScript = kClose;
    Result expected;
    // Whether the probe should have connected to the fallback peer. When it is false, that peer
    // must see no connection.
    bool fallbackAsked = false;
};

void PrintTo(const PeerCase& c, std::ostream* out)
{
    *out << c.name;
}

class Probe : public CaptivePortalPeers, public testing::WithParamInterface<PeerCase>
{
};

} // namespace

TEST_P(Probe, Classifies)
{
    const PeerCase& c = GetParam();
    ScriptedPeer first(c.first, c.firstScript);
    ScriptedPeer fallback(c.fallback, c.fallbackScript);
    ASSERT_TRUE(first.isListening() && fallback.isListening());
    // 300 ms per request keeps the silent cases short.
    const auto o = options(first.port(), fallback.port(), 300ms);
    EXPECT_EQ(runTask([&] { return probe(o); }), c.expected);

    // Exactly one connection to the detection peer. It carries the test build's Host name even
    // though it went to loopback.
    ASSERT_EQ(first.connections(), 1);
    EXPECT_EQ(first.received(0),
        CaptivePortal::request(QStringLiteral("/hotspot-detect.html"), QStringLiteral("captive.example.test")));
    if (c.fallbackAsked) {
        ASSERT_EQ(fallback.connections(), 1);
        // The fallback is asked for "/" with its address as the Host.
        EXPECT_EQ(fallback.received(0), CaptivePortal::request(QStringLiteral("/"), QStringLiteral("192.0.2.53")));
    } else {
        EXPECT_EQ(fallback.connections(), 0);
    }
}

// The cases show that the fallback is asked only after an unknown first answer (404, garbage, 500,
// empty or silent), and that a 200 without an empty line has no body, so its Success title is
// never seen.
INSTANTIATE_TEST_SUITE_P(Peers, Probe,
    testing::Values(PeerCase { .name = "SuccessPageIsOpen", .first = kSuccess, .expected = Result::open },
        PeerCase { .name = "OtherPageIsLoginNeeded",
            .first = "HTTP/1.0 200 OK\r\n\r\n<title>Hotel Wi-Fi</title>",
            .expected = Result::loginNeeded },
        PeerCase { .name = "RedirectWithLocation",
            .first = "HTTP/1.1 302 Found\r\nLocation: http://portal.example/\r\n\r\n",
            .expected = Result::loginNeeded },
        PeerCase {
            .name = "RedirectWithoutLocation", .first = "HTTP/1.1 302 Found\r\n\r\n", .expected = Result::loginNeeded },
        PeerCase { .name = "NetworkAuthenticationRequired",
            .first = "HTTP/1.1 511 Network Authentication Required\r\n\r\n",
            .expected = Result::loginNeeded },
        PeerCase { .name = "Success200WithoutEmptyLine",
            .first = "HTTP/1.0 200 OK\r\nServer: x\r\n<TITLE>Success</TITLE>",
            .expected = Result::loginNeeded },
        PeerCase { .name = "NotFoundThenRedirectHome",
            .first = "HTTP/1.1 404 Not Found\r\n\r\n",
            .expected = Result::open,
            .fallbackAsked = true },
        PeerCase { .name = "GarbageThenFallback200",
            .first = "SSH-2.0-OpenSSH_9.2\r\n",
            .fallback = "HTTP/1.1 200 OK\r\n\r\nportal",
            .expected = Result::loginNeeded,
            .fallbackAsked = true },
        PeerCase { .name = "ServerErrorThenFallback204",
            .first = "HTTP/1.1 500 Oops\r\n\r\n",
            .fallback = "HTTP/1.1 204 No Content\r\n\r\n",
            .expected = Result::unknown,
            .fallbackAsked = true },
        PeerCase { .name = "EmptyReplyThenRedirectElsewhere",
            .first = "",
            .fallback = "HTTP/1.1 302 Found\r\nLocation: https://portal.example/\r\n\r\n",
            .expected = Result::loginNeeded,
            .fallbackAsked = true },
        PeerCase { .name = "SilentThenRedirectHome",
            .first = "",
            .firstScript = kSilent,
            .expected = Result::open,
            .fallbackAsked = true },
        PeerCase { .name = "BothSilent",
            .first = "",
            .firstScript = kSilent,
            .fallback = "",
            .fallbackScript = kSilent,
            .expected = Result::unknown,
            .fallbackAsked = true }),
    [](const testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

TEST_F(CaptivePortalPeers, NoConnectionAtAllIsUnknown)
{
    // A port that was free a moment ago and is now closed, so both connections are refused and the
    // probe can say nothing.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    const auto o = options(port, port);
    EXPECT_EQ(runTask([&] { return probe(o); }), Result::unknown);
}

// Each silent peer costs a full time-out, one after the other, so the probe takes at least 2 × 200
// = 400 ms.
TEST_F(CaptivePortalPeers, TwoSilentPeersTakeAboutTwiceTheTimeOut)
{
    ScriptedPeer first(QByteArray(), kSilent);
    ScriptedPeer fallback(QByteArray(), kSilent);
    const auto o = options(first.port(), fallback.port(), 200ms);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(runTask([&] { return probe(o); }), Result::unknown);
    EXPECT_GE(elapsed.elapsed(), 400);
}

TEST_F(CaptivePortalPeers, AHugeReplyStopsBeingReadJustPastTheCap)
{
    const QByteArray head = "HTTP/1.0 200 OK\r\n\r\n";
    // The peer keeps the connection open after sending a megabyte. Reading stops once more than
    // kReplyCap bytes have come, at most one read of kReadSize past the cap.
    ScriptedPeer peer(head + QByteArray(1024 * 1024, 'x'), ScriptedPeer::Script::ReplyAndHold);
    const auto bytes = runTask([&] { return ask(peer.port(), 5s); });
    ASSERT_TRUE(bytes.has_value());
    EXPECT_GT(bytes->size(), CaptivePortal::kReplyCap);
    EXPECT_LE(bytes->size(), CaptivePortal::kReplyCap + CaptivePortal::kReadSize);
    // The part that was read still starts with the status line.
    EXPECT_TRUE(bytes->startsWith(head));
}

TEST_F(CaptivePortalPeers, AReplyThatNeverEndsTimesOutWithNothing)
{
    ScriptedPeer peer("HTTP/1.1 302 Found\r\n\r\n", ScriptedPeer::Script::ReplyAndHold);
    // The reply never ends, so the time-out decides; what came is lost with it, as with any
    // request that did not finish in time.
    EXPECT_EQ(runTask([&] { return ask(peer.port(), 200ms); }), std::nullopt);
}

TEST_F(CaptivePortalPeers, WithoutAPhysicalInterfaceNothingIsSent)
{
    // Both peers would answer. With the interface tie on and no physical interface, the probe
    // gives unknown without connecting to either.
    ScriptedPeer first(kSuccess);
    ScriptedPeer fallback(kHome);
    auto o = options(first.port(), fallback.port());
    o.aroundTunnel = true;
    EXPECT_EQ(runTask([&] { return probe(o); }), Result::unknown);
    EXPECT_EQ(first.connections(), 0);
    EXPECT_EQ(fallback.connections(), 0);
}

TEST_F(CaptivePortalPeers, AroundTheTunnelBothRequestsAreTiedToThePhysicalInterface)
{
    // The fake tree calls loopback a wired card: tied to it, the requests still reach the
    // loopback peers. Tied to a card that does not exist, they reach nothing.
    ScriptedPeer first("HTTP/1.1 404 Not Found\r\n\r\n");
    ScriptedPeer fallback(kHome);
    FakeNetTree tree;
    FakeNetTree::Interface card;
    card.name = QStringLiteral("lo");
    tree.add(card);
    interfaces = NetworkInterfaces(tree.root());
    // The single card in the tree, "lo", is the one the probe ties to.
    EXPECT_EQ(runTask([&] { return CaptivePortal::physicalInterface(interfaces, live); }), QStringLiteral("lo"));
    auto o = options(first.port(), fallback.port());
    o.aroundTunnel = true;
    // The 404 sends the probe on to the fallback, whose redirect home makes the result open.
    EXPECT_EQ(runTask([&] { return probe(o); }), Result::open);
    EXPECT_EQ(first.connections(), 1);
    EXPECT_EQ(fallback.connections(), 1);

    // The counts stay at one: tied to a card that does not exist, neither peer is reached and the
    // result is unknown.
    FakeNetTree missing;
    card.name = QStringLiteral("skrw-none0");
    missing.add(card);
    interfaces = NetworkInterfaces(missing.root());
    EXPECT_EQ(runTask([&] { return probe(o); }), Result::unknown);
    EXPECT_EQ(first.connections(), 1);
    EXPECT_EQ(fallback.connections(), 1);
}

TEST_F(CaptivePortalPeers, CancellingTheProbeThrowsCancelledRatherThanAnswer)
{
    ScriptedPeer first(QByteArray(), kSilent);
    ScriptedPeer fallback(kHome);
    // With a 60 s time-out only the cancel, 20 ms in, can end the probe while it waits on the
    // silent first peer. It then throws instead of answering, and the fallback is never asked.
    auto o = options(first.port(), fallback.port(), 60s);
    QTimer::singleShot(20ms, [token = o.token] { token.cancel(); });
    EXPECT_THROW(runTask([&] { return probe(o); }, 5s), Cancelled);
    EXPECT_EQ(fallback.connections(), 0);
}

TEST_F(CaptivePortalPeers, NoDescriptorOutlivesAProbeThatTimedOutOrWasCancelled)
{
    // Counts the entries in /proc/self/fd, one for each descriptor the process holds open.
    const auto openDescriptors = [] {
        return QDir(QStringLiteral("/proc/self/fd"))
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
            .size();
    };
    // Runs posted and pending events for twenty rounds, so that closing work queued by finished
    // requests is done before counting.
    const auto settle = [] {
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    };
    ScriptedPeer silent(QByteArray(), kSilent);
    ScriptedPeer endless("HTTP/1.1 302 Found\r\n\r\n", ScriptedPeer::Script::ReplyAndHold);
    ScriptedPeer huge("HTTP/1.0 200 OK\r\n\r\n" + QByteArray(1024 * 1024, 'x'), ScriptedPeer::Script::ReplyAndHold);
    // One round of every ending: both requests timing out, a cancel while waiting, and a read
    // stopped at the cap.
    const auto everyEnding = [&] {
        const auto timedOut = options(silent.port(), endless.port(), 50ms);
        EXPECT_EQ(runTask([&] { return probe(timedOut); }), Result::unknown);
        auto cancelled = options(silent.port(), silent.port(), 60s);
        QTimer::singleShot(20ms, [token = cancelled.token] { token.cancel(); });
        EXPECT_THROW(runTask([&] { return probe(cancelled); }, 5s), Cancelled);
        EXPECT_TRUE(runTask([&] { return ask(huge.port(), 5s); }).has_value());
        settle();
    };
    everyEnding(); // the first round lets Qt open what it keeps for good
    const auto before = openDescriptors();
    for (int round = 0; round < 3; ++round) {
        everyEnding();
    }
    // Three more rounds must leave the count exactly where it was after the first.
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(CaptivePortalPeers, AnInterfaceTableThatNeverAnswersGivesNoneAfterTwoSeconds)
{
    FakeNetTree tree;
    FakeNetTree::Interface card;
    card.name = QStringLiteral("eth0");
    tree.add(card);
    // Reading a pipe that nobody writes waits for good: the interface table hangs.
    const QByteArray type = QFile::encodeName(tree.root() + QStringLiteral("/sys/class/net/eth0/type"));
    // Replaces the card's type file with a FIFO of the same name, so reading it blocks until a
    // writer opens it.
    ASSERT_EQ(::unlink(type.constData()), 0);
    ASSERT_EQ(::mkfifo(type.constData(), 0600), 0);

    ManualClock clock;
    std::optional<std::optional<QString>> answer;
    // The coroutine takes its inputs as parameters, which are copied into its frame, so they
    // remain valid after the surrounding expression ends.
    auto task = [](NetworkInterfaces hanging, ManualClock* clock,
                    std::optional<std::optional<QString>>* out) -> QCoro::Task<> {
        *out = co_await CaptivePortal::physicalInterface(hanging, *clock);
    }(NetworkInterfaces(tree.root()), &clock, &answer);
    // Waits until the two-second limit's sleeper is on the manual clock before moving time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.sleepers() == 1; }, 5000));
    // At 1999 ms there is no answer. The last millisecond ends the limit, and the answer is an
    // empty inner optional: no interface.
    clock.advance(1999ms);
    EXPECT_FALSE(answer.has_value());
    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(*answer, std::nullopt);

    // Let the reading thread go; its late answer is dropped.
    const int writer = ::open(type.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
        ::write(writer, "1\n", 2);
        ::close(writer);
    }
    ManualClock::settle();
    // The answer that came from the limit stays as it was after the thread is released.
    EXPECT_EQ(*answer, std::nullopt);
}
