/*
 * Tests TcpConnection::open, and the reads and writes of the connection it yields, against real
 * loopback sockets. Plain listeners, a ScriptedPeer that answers a request, and a
 * BlackHoleListener that never completes a handshake cover success, name lookup, refusal, binding
 * to an interface, time-out, cancellation and a peer closing. Time comes from a LiveClock unless a
 * test uses a ManualClock to step exactly to the limit. The last test repeats every way a
 * connection can end and counts the process's open descriptors, to confirm that none are left
 * behind.
 */
#include "fakes/BlackHoleListener.h"
#include "fakes/ManualClock.h"
#include "fakes/ScriptedPeer.h"
#include "platform/Cancelled.h"
#include "platform/LiveClock.h"
#include "platform/TcpConnection.h"
#include "support/RunTask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The connections are real, and so is the time that limits them, unless a test says otherwise.
LiveClock live;

// Default options with only the time-out set, 2000 ms unless the test passes another value.
TcpConnection::Options options(std::chrono::milliseconds timeout = 2000ms)
{
    TcpConnection::Options result;
    result.timeout = timeout;
    return result;
}

// A loopback port with nobody listening: the kernel refuses at once.
quint16 closedPort()
{
    // Port 0 lets the kernel choose a free port. The server closes when the function returns, so
    // nothing listens on the returned port.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

int openDescriptors()
{
    // Counts the entries under /proc/self/fd, one per descriptor this process holds open.
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Lets the coroutines that were told to stop (a time limit's sleeper, a wait on a socket) run to
// their end, which is where they let go of their descriptors.
void settle()
{
    // The rounds repeat so that work posted while an earlier round ran gets its own turn before
    // returning.
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace

TEST(TcpConnection, ConnectsToALoopbackListenerAndTimesTheHandshake)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // runTask drives the open to its end and returns the connection, or null on failure.
    const auto connection = runTask(
        [&] { return TcpConnection::open(QStringLiteral("127.0.0.1"), server.serverPort(), options(), live); });
    ASSERT_TRUE(connection);
    // The measured handshake time must be positive, and the device stays empty when no interface
    // was requested.
    EXPECT_GT(connection->connectTime().count(), 0);
    EXPECT_EQ(connection->peer(), QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(connection->device().isEmpty());
}

TEST(TcpConnection, TheConnectTimeLeavesOutWhileTheEventLoopWasBusy)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    std::shared_ptr<TcpConnection> connection;
    bool done = false;
    // The handshake starts here and completes at once on loopback, but nothing runs the loop for
    // the next 300 ms, so the connection is noticed only then.
    auto opening = [](quint16 port, std::shared_ptr<TcpConnection>* out, bool* done) -> QCoro::Task<> {
        *out = co_await TcpConnection::open(QStringLiteral("127.0.0.1"), port, options(), live);
        *done = true;
    }(server.serverPort(), &connection, &done);
    QElapsedTimer busy;
    busy.start();
    // This busy wait does not run the event loop. connectTime must still come out under 300 ms, so
    // it counts only up to the handshake itself, not up to when the loop noticed it.
    while (busy.elapsed() < 300) { }
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    ASSERT_TRUE(connection);
    EXPECT_GT(connection->connectTime().count(), 0);
    EXPECT_LT(connection->connectTime(), 300ms);
}

TEST(TcpConnection, ResolvesAHostName)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const auto connection = runTask(
        [&] { return TcpConnection::open(QStringLiteral("localhost"), server.serverPort(), options(), live); });
    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->peer().isLoopback());
}

TEST(TcpConnection, ARefusedConnectionIsNoneAtOnce)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const auto connection
        = runTask([&] { return TcpConnection::open(QStringLiteral("127.0.0.1"), closedPort(), options(10s), live); });
    EXPECT_FALSE(connection);
    EXPECT_LT(elapsed.elapsed(), 5000) << "a refusal must not wait for the time-out";
}

TEST(TcpConnection, TiedToLoopbackItReachesALoopbackListener)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    auto tied = options();
    // Bound to lo, the connection's device() reports the interface name.
    tied.interface = QStringLiteral("lo");
    const auto connection
        = runTask([&] { return TcpConnection::open(QStringLiteral("127.0.0.1"), server.serverPort(), tied, live); });
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->device(), QStringLiteral("lo"));
}

TEST(TcpConnection, TiedToAnInterfaceThatDoesNotExistItFails)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    auto tied = options();
    // No interface carries this name, so open must fail before any connection reaches the
    // listener.
    tied.interface = QStringLiteral("skrw-none0");
    EXPECT_FALSE(
        runTask([&] { return TcpConnection::open(QStringLiteral("127.0.0.1"), server.serverPort(), tied, live); }));
    EXPECT_FALSE(server.hasPendingConnections());
}

TEST(TcpConnection, AHandshakeThatNeverCompletesEndsAtTheTimeOut)
{
    BlackHoleListener hole;
    ASSERT_TRUE(hole.isReady());
    ManualClock clock;
    // With a ManualClock, time moves only when the test advances it, so the 2000 ms limit can be
    // reached exactly.
    const auto limited = options(2000ms);
    bool done = false;
    std::shared_ptr<TcpConnection> connection;
    // State is passed as parameters, which the coroutine frame keeps, rather than captured,
    // because the lambda object is a temporary that is gone after this statement.
    auto task = [](quint16 port, TcpConnection::Options o, Clock* clock, bool* done,
                    std::shared_ptr<TcpConnection>* out) -> QCoro::Task<> {
        *out = co_await TcpConnection::open(QStringLiteral("127.0.0.1"), port, o, *clock);
        *done = true;
    }(hole.port(), limited, &clock, &done, &connection);
    // settle lets the connect start and reach its wait.
    ManualClock::settle();
    EXPECT_FALSE(done) << "the black hole must hold the handshake";
    // At 1999 ms the open is still waiting. The final 1 ms reaches 2000 ms, and open then yields
    // null instead of throwing.
    clock.advance(1999ms);
    EXPECT_FALSE(done);
    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    EXPECT_FALSE(connection);
}

TEST(TcpConnection, CancellingAbortsTheConnectWithCancelled)
{
    BlackHoleListener hole;
    ASSERT_TRUE(hole.isReady());
    auto cancellable = options(60s);
    // The timer holds a copy of the options' token, and cancelling that copy must reach the open
    // in progress.
    QTimer::singleShot(20ms, [token = cancellable.token] { token.cancel(); });
    // runTask's 5 s bound ends the test if cancellation fails. Open must throw Cancelled long
    // before its own 60 s time-out.
    EXPECT_THROW(
        runTask([&] { return TcpConnection::open(QStringLiteral("127.0.0.1"), hole.port(), cancellable, live); }, 5s),
        Cancelled);
}

TEST(TcpConnection, WritesAndReadsUntilThePeerCloses)
{
    ScriptedPeer peer("HTTP/1.0 200 OK\r\n\r\nhello");
    ASSERT_TRUE(peer.isListening());
    const auto exchange = [&]() -> QCoro::Task<QByteArray> {
        const auto connection = co_await TcpConnection::open(QStringLiteral("127.0.0.1"), peer.port(), options(), live);
        // A failed open or a failed write makes the exchange return the marker text failed, which
        // cannot match the expected reply.
        if (!connection || !co_await connection->write("GET / HTTP/1.0\r\n\r\n", CancelToken())) {
            co_return "failed";
        }
        QByteArray all;
        for (;;) {
            // Reads of at most 4 bytes split the 24-byte reply into six pieces. An empty piece
            // means the peer closed, and nullopt means the read failed; either one ends the loop.
            const auto piece = co_await connection->read(4, CancelToken());
            if (!piece || piece->isEmpty()) {
                co_return all;
            }
            EXPECT_LE(piece->size(), 4);
            all += *piece;
        }
    };
    EXPECT_EQ(runTask(exchange), QByteArray("HTTP/1.0 200 OK\r\n\r\nhello"));
    // received(0) is what the peer got on its first accepted connection.
    EXPECT_EQ(peer.received(0), QByteArray("GET / HTTP/1.0\r\n\r\n"));
}

TEST(TcpConnection, NoDescriptorOutlivesTheConnection)
{
    BlackHoleListener hole;
    ASSERT_TRUE(hole.isReady());
    // Connections wait in the kernel's queue, never accepted, so the server side holds no
    // descriptor of ours either.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // With accepting paused, a connect to this server completes in the kernel's backlog but is
    // never picked up.
    server.pauseAccepting();
    const quint16 refused = closedPort();

    // Each round covers every ending: the time-out, a cancel during connect, a refusal, a missing
    // interface, and a cancelled read on an established connection.
    const auto everyEnding = [&] {
        EXPECT_FALSE(runTask(
            [&] { return TcpConnection::open(QStringLiteral("127.0.0.1"), hole.port(), options(30ms), live); }));
        auto cancellable = options(60s);
        QTimer::singleShot(10ms, [token = cancellable.token] { token.cancel(); });
        EXPECT_THROW(
            runTask([&] { return TcpConnection::open(QStringLiteral("127.0.0.1"), hole.port(), cancellable, live); }),
            Cancelled);
        EXPECT_FALSE(
            runTask([&] { return TcpConnection::open(QStringLiteral("127.0.0.1"), refused, options(), live); }));
        auto missing = options();
        missing.interface = QStringLiteral("skrw-none0");
        EXPECT_FALSE(runTask(
            [&] { return TcpConnection::open(QStringLiteral("127.0.0.1"), server.serverPort(), missing, live); }));
        // Established, then a read that the token stops, then let go.
        const auto stoppedRead = [&]() -> QCoro::Task<bool> {
            auto connection
                = co_await TcpConnection::open(QStringLiteral("127.0.0.1"), server.serverPort(), options(), live);
            if (!connection) {
                co_return false;
            }
            CancelToken stop;
            QTimer::singleShot(10ms, [stop] { stop.cancel(); });
            try {
                co_await connection->read(16, stop);
            } catch (const Cancelled&) {
                co_return true;
            }
            co_return false;
        };
        EXPECT_TRUE(runTask(stoppedRead));
        // settle lets the stopped sleepers and socket waits finish, so they release their
        // descriptors before counting.
        settle();
    };

    everyEnding(); // the first round lets Qt open what it keeps for good
    // The baseline is taken after the warm-up round, once whatever Qt keeps open for good is
    // already counted.
    const int before = openDescriptors();
    for (int round = 0; round < 3; ++round) {
        everyEnding();
    }
    // Three more rounds must leave the count unchanged, which shows every ending released its
    // socket and timer.
    EXPECT_EQ(openDescriptors(), before);
}
