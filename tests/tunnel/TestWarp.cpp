// WARP's command-line tool as the application runs it: a stand-in warp-cli script that keeps
// its state in a folder of the test's own.
#include "tunnel/Warp.h"

#include "fakes/ManualClock.h"
#include "fakes/TunneldProcess.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QString standInCli()
{
    return TunneldProcess::fakesBin() + QStringLiteral("/warp-cli");
}

class WarpTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("FAKE_WARP_DIR", dir.path().toUtf8());
    }
    // Unset so no later test is handed the path of this folder, which QTemporaryDir removes with
    // the fixture.
    void TearDown() override { qunsetenv("FAKE_WARP_DIR"); }

    void setStatus(const QByteArray& text) { ASSERT_TRUE(TestFiles::write(dir.filePath("status"), text)); }
    void setFile(const char* name, const QByteArray& text) { ASSERT_TRUE(TestFiles::write(dir.filePath(name), text)); }
    [[nodiscard]] QByteArray calls() const
    {
        const QByteArray text = TestFiles::read(dir.filePath(QStringLiteral("calls")));
        // An unwritten calls file means the tool never ran; TestFiles::read reports that as
        // "<missing>", which becomes an empty array so tests can compare against QByteArray().
        return text == "<missing>" ? QByteArray() : text;
    }

    bool connected(const QString& cli)
    {
        // A fresh Warp for each question, and runTask drives its coroutine to the bool it returns.
        Warp warp(cli, clock);
        return runTask([&] { return warp.isConnected(); });
    }

    QTemporaryDir dir;
    ManualClock clock;
};

struct StatusCase
{
    const char* name;
    const char* output;
    bool connected;
};

// Names each parameterized case by its name field in test output.
void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class WarpStatus : public testing::TestWithParam<StatusCase>
{
};

} // namespace

TEST_P(WarpStatus, FollowsTheWordsOfTheOutput)
{
    EXPECT_EQ(Warp::connectedIn(QString::fromUtf8(GetParam().output)), GetParam().connected);
}

// As the cases show, Connecting counts as connected, Disconnected outweighs Connected but not
// Connecting, matching is case sensitive and empty output is not connected; the last argument
// names each instantiation after its case.
INSTANTIATE_TEST_SUITE_P(Cases, WarpStatus,
    testing::Values(StatusCase { "connected", "Status update: Connected\nNetwork: healthy\n", true },
        StatusCase {
            "connecting", "Status update: Connecting\nReason: Checking for a route to the DNS endpoint\n", true },
        StatusCase { "disconnected", "Status update: Disconnected\nReason: Manual Disconnection\n", false },
        StatusCase { "bothWords", "Status update: Disconnected\nWas Connected before\n", false },
        StatusCase { "bothWordsAndConnecting", "Disconnected\nConnected\nConnecting\n", true },
        StatusCase { "lowerCaseDoesNotCount", "status update: connected\n", false }, StatusCase { "empty", "", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WarpTest, AsksTheToolForItsStatus)
{
    setStatus("Status update: Connected\n");
    EXPECT_TRUE(connected(standInCli()));
    setStatus("Status update: Disconnected\n");
    EXPECT_FALSE(connected(standInCli()));
    // Two questions leave two status lines: the tool is asked again each time.
    EXPECT_EQ(calls(), "status\nstatus\n");
}

TEST_F(WarpTest, AnAnswerWithAnErrorStatusIsStillRead)
{
    setStatus("Status update: Connecting\n");
    // A failing exit code does not stop Warp from reading the Connecting status the tool printed.
    setFile("exit", "1");
    EXPECT_TRUE(connected(standInCli()));
}

TEST_F(WarpTest, WithoutTheToolNothingRunsAndWarpIsNotConnected)
{
    EXPECT_FALSE(connected(dir.filePath(QStringLiteral("no-warp-cli"))));
    // A file that may not be run is no tool either.
    setFile("not-a-tool", "#!/bin/sh\necho Connected\n");
    EXPECT_FALSE(connected(dir.filePath(QStringLiteral("not-a-tool"))));
    // Neither path ran anything, so nothing was recorded.
    EXPECT_EQ(calls(), QByteArray());
}

TEST_F(WarpTest, AToolThatHangsIsGivenFiveSeconds)
{
    setStatus("Status update: Connected\n");
    setFile("hang", "30");
    Warp warp(standInCli(), clock);
    std::optional<bool> answer;
    // Kept in a variable: the coroutine reads its captures from the closure.
    const auto ask = [&]() -> QCoro::Task<> { answer = co_await warp.isConnected(); };
    auto task = ask();
    // Waiting for the recorded call ensures the tool is running, and its timeout armed, before the
    // manual clock moves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls().isEmpty(); }, 10000));
    // At 4999 ms the answer is still pending; settle lets any queued work run first.
    clock.advance(4999ms);
    ManualClock::settle();
    EXPECT_FALSE(answer);
    // The last millisecond reaches the five-second limit, which ends the wait.
    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    // A tool that runs out of time counts as not connected.
    EXPECT_FALSE(*answer);
}

TEST_F(WarpTest, DisconnectRunsTheToolOnce)
{
    setStatus("Status update: Connected\n");
    Warp warp(standInCli(), clock);
    runTask([&] { return warp.disconnect(); });
    // Checked before asking again: connected() below adds its own status call.
    EXPECT_EQ(calls(), "disconnect\n");
    EXPECT_FALSE(connected(standInCli()));
}

TEST_F(WarpTest, DisconnectWithoutTheToolRunsNothing)
{
    Warp warp(dir.filePath(QStringLiteral("no-warp-cli")), clock);
    runTask([&] { return warp.disconnect(); });
    EXPECT_EQ(calls(), QByteArray());
}
