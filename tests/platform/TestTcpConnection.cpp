#include "fakes/BlackHoleListener.h"
#include "fakes/ManualClock.h"
#include "fakes/ScriptedPeer.h"
#include "platform/Cancelled.h"
#include "platform/TcpConnection.h"
#include "support/RunTask.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TcpConnection::Options options(std::chrono::milliseconds timeout = 2000ms)
{
    TcpConnection::Options result;
    result.timeout = timeout;
    return result;
}

// A loopback port with nobody listening: the kernel refuses at once.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

TEST(TcpConnection, ConnectsToALoopbackListenerAndTimesTheHandshake)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const auto connection
        = runTask([&] { return TcpConnection::open(QStringLiteral("127.0.0.1"), server.serverPort(), options()); });
    ASSERT_TRUE(connection);
    EXPECT_GT(connection->connectTime().count(), 0);
    EXPECT_EQ(connection->peer(), QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(connection->device().isEmpty());
}

TEST(TcpConnection, ResolvesAHostName)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const auto connection
        = runTask([&] { return TcpConnection::open(QStringLiteral("localhost"), server.serverPort(), options()); });
    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->peer().isLoopback());
}

TEST(TcpConnection, ARefusedConnectionIsNoneAtOnce)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const auto connection
        = runTask([&] { return TcpConnection::open(QStringLiteral("127.0.0.1"), closedPort(), options(10s)); });
    EXPECT_FALSE(connection);
    EXPECT_LT(elapsed.elapsed(), 5000) << "a refusal must not wait for the time-out";
}

TEST(TcpConnection, TiedToLoopbackItReachesALoopbackListener)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    auto tied = options();
    tied.interface = QStringLiteral("lo");
    const auto connection
        = runTask([&] { return TcpConnection::open(QStringLiteral("127.0.0.1"), server.serverPort(), tied); });
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->device(), QStringLiteral("lo"));
}

TEST(TcpConnection, TiedToAnInterfaceThatDoesNotExistItFails)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    auto tied = options();
    tied.interface = QStringLiteral("skrw-none0");
    EXPECT_FALSE(runTask([&] { return TcpConnection::open(QStringLiteral("127.0.0.1"), server.serverPort(), tied); }));
    EXPECT_FALSE(server.hasPendingConnections());
}

TEST(TcpConnection, AHandshakeThatNeverCompletesEndsAtTheTimeOut)
{
    BlackHoleListener hole;
    ASSERT_TRUE(hole.isReady());
    ManualClock clock;
    auto limited = options(2000ms);
    limited.clock = &clock;
    bool done = false;
    std::shared_ptr<TcpConnection> connection;
    auto task = [](quint16 port, TcpConnection::Options o, bool* done,
                   std::shared_ptr<TcpConnection>* out) -> QCoro::Task<> {
        *out = co_await TcpConnection::open(QStringLiteral("127.0.0.1"), port, o);
        *done = true;
    }(hole.port(), limited, &done, &connection);
    ManualClock::settle();
    EXPECT_FALSE(done) << "the black hole must hold the handshake";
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
    QTimer::singleShot(20ms, [token = cancellable.token] { token.cancel(); });
    EXPECT_THROW(runTask([&] { return TcpConnection::open(QStringLiteral("127.0.0.1"), hole.port(), cancellable); }, 5s),
                 Cancelled);
}

TEST(TcpConnection, WritesAndReadsUntilThePeerCloses)
{
    ScriptedPeer peer("HTTP/1.0 200 OK\r\n\r\nhello");
    ASSERT_TRUE(peer.isListening());
    const auto exchange = [&]() -> QCoro::Task<QByteArray> {
        const auto connection = co_await TcpConnection::open(QStringLiteral("127.0.0.1"), peer.port(), options());
        if (!connection || !co_await connection->write("GET / HTTP/1.0\r\n\r\n", CancelToken())) {
            co_return "failed";
        }
        QByteArray all;
        for (;;) {
            const auto piece = co_await connection->read(4, CancelToken());
            if (!piece || piece->isEmpty()) {
                co_return all;
            }
            EXPECT_LE(piece->size(), 4);
            all += *piece;
        }
    };
    EXPECT_EQ(runTask(exchange), QByteArray("HTTP/1.0 200 OK\r\n\r\nhello"));
    EXPECT_EQ(peer.received(0), QByteArray("GET / HTTP/1.0\r\n\r\n"));
}
