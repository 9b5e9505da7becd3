/*
 * Exercises the TCP probe against real loopback sockets, and the region measure against scripted
 * resolve and connect steps. Real probes run through runTask with three kinds of peer: a
 * QTcpServer on a system-chosen port stands for an open port, a server opened and then dropped
 * stands for a closed one, and the black-hole listener stands for a peer that the tests expect to
 * leave a connect waiting until its time-out. The region tests swap the resolver and connector for
 * lambdas that record each call in a Script, so the order, count and arguments of the measure's
 * calls can be checked without a network.
 */
#include "fakes/BlackHoleListener.h"
#include "platform/Cancelled.h"
#include "platform/LiveClock.h"
#include "platform/NetworkInterfaces.h"
#include "platform/OnceSlot.h"
#include "provider/Region.h"
#include "provider/TCPProbe.h"
#include "support/RunTask.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The probes connect for real, on this machine's interfaces, timed by the real clock.
LiveClock live;
// Shared by every probe test and passed unchanged to each connectTime and reachable call.
const NetworkInterfaces thisMachine(QStringLiteral("/"));

// Port 0 lets the system pick a free port. The server is destroyed on return, so nothing listens
// on the port it reports any more, and a connect to that port is expected to be refused.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

TEST(TCPProbe, AddressGivesTheFirstIPv4AddressAsText)
{
    // A host name and a dotted literal both come back as the dotted IPv4 text, not as the name
    // that was given.
    EXPECT_EQ(runTask([] { return TCPProbe::address(QStringLiteral("localhost")); }), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(runTask([] { return TCPProbe::address(QStringLiteral("127.0.0.1")); }), QStringLiteral("127.0.0.1"));
    // No IPv4 address for an IPv6 literal; an empty name is never handed to the resolver.
    EXPECT_EQ(runTask([] { return TCPProbe::address(QStringLiteral("::1")); }), std::nullopt);
    EXPECT_EQ(runTask([] { return TCPProbe::address(QString()); }), std::nullopt);
}

TEST(TCPProbe, ConnectTimeMeasuresAnEstablishedConnectionInMilliseconds)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // The server accepts the connection but never serves it. A pending connection afterwards shows
    // the probe really completed a handshake with this server.
    const auto time = runTask(
        [&] { return TCPProbe::connectTime(live, thisMachine, QStringLiteral("127.0.0.1"), server.serverPort()); });
    ASSERT_TRUE(time.has_value());
    // The lower bound rules out a zero time. The 2000 ms upper bound is a loose ceiling for
    // loopback.
    EXPECT_GT(*time, 0.0);
    EXPECT_LT(*time, 2000.0);
    EXPECT_TRUE(server.hasPendingConnections());
}

TEST(TCPProbe, ConnectTimeIsNoneWhenRefused)
{
    EXPECT_EQ(
        runTask([] { return TCPProbe::connectTime(live, thisMachine, QStringLiteral("127.0.0.1"), closedPort()); }),
        std::nullopt);
}

TEST(TCPProbe, ConnectTimeIsNoneAfterTheTimeOut)
{
    // The connect to this listener is expected to stay unanswered, so only the time-out passed to
    // connectTime can end it.
    BlackHoleListener hole;
    ASSERT_TRUE(hole.isReady());
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(runTask([&] {
        return TCPProbe::connectTime(live, thisMachine, QStringLiteral("127.0.0.1"), hole.port(), 150ms);
    }),
        std::nullopt);
    // At least 150 ms elapsed shows the probe waited out its whole time-out instead of giving up
    // early.
    EXPECT_GE(elapsed.elapsed(), 150);
}

TEST(TCPProbe, TheEventLoopKeepsRunningWhileAConnectWaits)
{
    BlackHoleListener hole;
    ASSERT_TRUE(hole.isReady());
    // The ticker fires only from the event loop. A count above zero after the 200 ms wait shows
    // that connectTime suspends instead of blocking the thread.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10ms);
    EXPECT_EQ(runTask([&] {
        return TCPProbe::connectTime(live, thisMachine, QStringLiteral("127.0.0.1"), hole.port(), 200ms);
    }),
        std::nullopt);
    EXPECT_GT(ticks, 0);
}

TEST(TCPProbe, ConnectTimeTiedToLoopbackWorksAndToAMissingInterfaceFails)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    // Tied to the loopback interface the connect succeeds. Tied to an interface name that no
    // interface has, the test expects a failure, not a connect made over some other interface.
    EXPECT_TRUE(runTask([&] {
        return TCPProbe::connectTime(live, thisMachine, QStringLiteral("127.0.0.1"), port, 2s, QStringLiteral("lo"));
    }));
    EXPECT_FALSE(runTask([&] {
        return TCPProbe::connectTime(
            live, thisMachine, QStringLiteral("127.0.0.1"), port, 2s, QStringLiteral("skrw-none0"));
    }));
}

TEST(TCPProbe, ConnectTimeCancelledThrowsCancelled)
{
    BlackHoleListener hole;
    ASSERT_TRUE(hole.isReady());
    CancelToken token;
    // The token is cancelled after 20 ms, long before the 60 s time-out, so the Cancelled
    // exception can only come from the token. The test relies on the captured copy reaching the
    // token that connectTime was given.
    QTimer::singleShot(20ms, [token] { token.cancel(); });
    EXPECT_THROW(runTask([&] {
        return TCPProbe::connectTime(
            live, thisMachine, QStringLiteral("127.0.0.1"), hole.port(), 60s, std::nullopt, token);
    }),
        Cancelled);
}

TEST(TCPProbe, ReachableWithNoTriesAnswersFalseWithoutConnecting)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // Zero and negative try counts are both expected to answer false.
    for (const int tries : { 0, -1 }) {
        EXPECT_FALSE(runTask([&] {
            return TCPProbe::reachable(live, thisMachine, QStringLiteral("127.0.0.1"), server.serverPort(), tries);
        }));
    }
    // Processing events lets any connect that was made reach the server before the check, so an
    // empty queue means no connect was attempted.
    QCoreApplication::processEvents();
    EXPECT_FALSE(server.hasPendingConnections());
}

TEST(TCPProbe, ReachableAnswersTrueForAListenerAndFalseWhenRefused)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(runTask(
        [&] { return TCPProbe::reachable(live, thisMachine, QStringLiteral("127.0.0.1"), server.serverPort()); }));
    EXPECT_FALSE(
        runTask([&] { return TCPProbe::reachable(live, thisMachine, QStringLiteral("127.0.0.1"), closedPort()); }));
}

TEST(TCPProbe, ReachableTriesOneAfterTheOtherUntilEveryTryTimedOut)
{
    BlackHoleListener hole;
    ASSERT_TRUE(hole.isReady());
    QElapsedTimer elapsed;
    elapsed.start();
    // The arguments are three tries, no interface, a fresh token and 100 ms per try.
    EXPECT_FALSE(runTask([&] {
        return TCPProbe::reachable(
            live, thisMachine, QStringLiteral("127.0.0.1"), hole.port(), 3, std::nullopt, CancelToken(), 100ms);
    }));
    // Three tries in a row, each waiting out its own time-out.
    EXPECT_GE(elapsed.elapsed(), 300);
}

namespace {

// Scripted steps for the measure: what the resolver says and what each connect gives.
struct Script
{
    // Every host the resolver is asked for gets this same answer, and nullopt means the host does
    // not resolve.
    std::optional<QString> address;
    // Indexed by call number. QList::value gives a default, empty optional past the end, so extra
    // connects count as failures.
    QList<std::optional<double>> connects;
    // Records each host handed to the resolver, in order.
    QStringList resolved;
    // Records each address handed to the connector, in order.
    QStringList connectedTo;
};

// Runs Region::measure on a fixed region whose host is ping.test. The connector reads the size of
// connectedTo before appending, so the nth connect gets connects[n]. For example, with connects
// {30.5, 10.25, 20.0} the first call gets index 0 and returns 30.5, and the second gets index 1
// and returns 10.25.
std::optional<double> measure(Script& script)
{
    const Region region { QStringLiteral("nrt"), QStringLiteral("Tokyo"), QStringLiteral("ping.test") };
    return runTask([&] {
        return Region::measure(
            region,
            [&script](QString host) -> QCoro::Task<std::optional<QString>> {
                script.resolved.append(host);
                co_return script.address;
            },
            [&script](QString address) -> QCoro::Task<std::optional<double>> {
                const auto index = script.connectedTo.size();
                script.connectedTo.append(address);
                co_return script.connects.value(index);
            });
    });
}

} // namespace

TEST(RegionMeasure, AHostThatDoesNotResolveGivesNoneWithoutConnecting)
{
    // The connect times are scripted but should go unused, because resolving fails first.
    Script script { std::nullopt, { 12.0, 12.0, 12.0 }, {}, {} };
    EXPECT_EQ(measure(script), std::nullopt);
    EXPECT_EQ(script.resolved, QStringList { QStringLiteral("ping.test") });
    EXPECT_TRUE(script.connectedTo.isEmpty());
}

TEST(RegionMeasure, ConnectsThreeTimesToTheResolvedAddressAndKeepsTheFastest)
{
    Script script { QStringLiteral("192.0.2.7"), { 30.5, 10.25, 20.0 }, {}, {} };
    // The smallest of 30.5, 10.25 and 20.0 is 10.25, and all three connects go to the one resolved
    // address.
    EXPECT_EQ(measure(script), 10.25);
    EXPECT_EQ(script.connectedTo, QStringList(3, QStringLiteral("192.0.2.7")));
}

TEST(RegionMeasure, AHostThatAnswersOnlyTheThirdConnectGivesThatTime)
{
    // Two failed connects are skipped, not treated as an end to the measure, so the third time
    // alone decides the result.
    Script script { QStringLiteral("192.0.2.7"), { std::nullopt, std::nullopt, 42.5 }, {}, {} };
    EXPECT_EQ(measure(script), 42.5);
}

TEST(RegionMeasure, EveryConnectFailingGivesNone)
{
    Script script { QStringLiteral("192.0.2.7"), { std::nullopt, std::nullopt, std::nullopt }, {}, {} };
    EXPECT_EQ(measure(script), std::nullopt);
    // All three connects are still attempted before the measure gives up.
    EXPECT_EQ(script.connectedTo.size(), 3);
}

TEST(RegionMeasure, TheThreeConnectsRunOneAfterTheOther)
{
    // inFlight counts connects that have started but not finished. most keeps its peak, and made
    // numbers the connects so that they return 10, 11 and 12.
    int inFlight = 0;
    int most = 0;
    int made = 0;
    const Region region { QStringLiteral("nrt"), QStringLiteral("Tokyo"), QStringLiteral("ping.test") };
    const auto best = runTask([&] {
        return Region::measure(
            region, [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("192.0.2.7"); },
            [&](QString) -> QCoro::Task<std::optional<double>> {
                const double time = 10.0 + made++;
                most = std::max(most, ++inFlight);
                // Each connect takes a turn of the event loop, as a real one does.
                auto later = OnceSlot<bool>::make();
                // The slot is filled from a 5 ms timer, so each connect stays suspended across a
                // turn of the event loop. Overlapping connects would push inFlight above 1 during
                // that wait.
                QTimer::singleShot(5, [later] { later->offer(true); });
                co_await later->wait();
                --inFlight;
                co_return time;
            });
    });
    // The first connect returns 10.0 and the later ones are slower, so the fastest is the first.
    EXPECT_EQ(best, 10.0);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(most, 1) << "side by side, the connects would queue behind each other and time the queue";
}
