/*
 * Tests LiveClock, which sleeps on real timers, and ManualClock, whose time moves only when
 * advance is called. Sleeps are coroutines that take a CancelToken. Cancellation ends them with
 * Cancelled, while runTask's own time limit ends a hung sleep with TaskTimedOut. The live tests
 * also count open file descriptors to check that sleeps give their timers back. The manual tests
 * check wake order, looping sleepers and wall time under virtual time.
 */
#include "fakes/ManualClock.h"
#include "platform/Cancelled.h"
#include "platform/LiveClock.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

int openDescriptors()
{
    // Counts the entries in /proc/self/fd, one per open descriptor. The listing's own descriptor
    // is counted the same way on every call, so comparing two counts stays fair.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    return fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

} // namespace

TEST(LiveClock, SleepEndsAfterItsDuration)
{
    LiveClock clock;
    const auto before = clock.monotonic();
    // The 5 s is runTask's limit, not the length of the sleep.
    runTask([&] { return clock.sleep(50ms, CancelToken()); }, 5s);
    EXPECT_GE(clock.monotonic() - before, 50ms);
}

TEST(LiveClock, CancellingEndsTheSleepEarlyWithCancelled)
{
    LiveClock clock;
    CancelToken token;
    // The token captured by the timer shares the flag, so cancelling it ends the ten-minute sleep
    // after about 20 ms.
    QTimer::singleShot(20ms, [token] { token.cancel(); });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_THROW(runTask([&] { return clock.sleep(10min, token); }, 5s), Cancelled);
    // Finishing well under runTask's 5 s limit shows that cancellation ended the sleep, not the
    // limit.
    EXPECT_LT(elapsed.elapsed(), 5000);
}

TEST(LiveClock, AnAlreadyCancelledTokenThrowsWithoutSleeping)
{
    LiveClock clock;
    CancelToken token;
    token.cancel();
    // The already cancelled token makes the sleep throw at once, well inside runTask's 1 s limit.
    EXPECT_THROW(runTask([&] { return clock.sleep(10min, token); }, 1s), Cancelled);
}

TEST(LiveClock, ZeroDurationEndsAtOnce)
{
    LiveClock clock;
    EXPECT_NO_THROW(runTask([&] { return clock.sleep(0ms, CancelToken()); }, 1s));
}

TEST(LiveClock, EndedAndCancelledSleepsLeaveNoDescriptorBehind)
{
    // Every sleep holds a timer descriptor; loops sleep once a second for the whole run.
    LiveClock clock;
    // A first sleep before counting lets any descriptor the clock opens only once be included in
    // the starting count.
    runTask([&] { return clock.sleep(1ms, CancelToken()); }, 5s);
    const int before = openDescriptors();
    for (int round = 0; round < 20; ++round) {
        runTask([&] { return clock.sleep(1ms, CancelToken()); }, 5s);
        CancelToken token;
        // The 0 ms timer fires only when the event loop runs, which is after the sleep has
        // started.
        QTimer::singleShot(0ms, [token] { token.cancel(); });
        EXPECT_THROW(runTask([&] { return clock.sleep(10min, token); }, 5s), Cancelled);
    }
    // Twenty rounds, each with one ended and one cancelled sleep, must leave the count unchanged.
    EXPECT_EQ(openDescriptors(), before);
}

TEST(LiveClock, AHungSleepIsATimeOutNotACancellation)
{
    // The test helper's own limit must surface as TaskTimedOut; nothing may turn it into Cancelled.
    LiveClock clock;
    CancelToken token;
    // The 50 ms limit runs out long before the ten-minute sleep ends, and it has to surface as
    // TaskTimedOut.
    EXPECT_THROW(runTask([&] { return clock.sleep(10min, token); }, 50ms), TaskTimedOut);
    // The abandoned sleep is ended here, not left pending for ten minutes past the program's end.
    token.cancel();
    // Running pending events lets the cancellation reach the abandoned sleep.
    QCoreApplication::processEvents();
}

TEST(ManualClock, AdvanceWakesSleepersInDeadlineOrder)
{
    ManualClock clock;
    QStringList woke;
    // Records name@milliseconds by dividing the nanosecond monotonic count by 1,000,000, so 3000
    // ms shows as 3000.
    auto sleeper = [&](std::chrono::milliseconds d, QString name) -> QCoro::Task<> {
        co_await clock.sleep(d, CancelToken());
        woke.append(name + QLatin1Char('@') + QString::number(clock.monotonic().count() / 1000000));
    };
    // Calling each coroutine runs it up to its sleep, so three sleepers are registered before any
    // advance.
    auto a = sleeper(3000ms, QStringLiteral("a"));
    auto b = sleeper(1000ms, QStringLiteral("b"));
    auto c = sleeper(1000ms, QStringLiteral("c"));
    EXPECT_EQ(clock.sleepers(), 3);
    // 999 ms is one short of the earliest deadline, so no sleeper wakes.
    clock.advance(999ms);
    EXPECT_TRUE(woke.isEmpty());
    // One large advance wakes all three in deadline order. b and c tie at 1000 and keep their
    // start order. Each sleeper sees the clock at its own deadline, not at the final time.
    clock.advance(10min);
    EXPECT_EQ(woke, (QStringList { QStringLiteral("b@1000"), QStringLiteral("c@1000"), QStringLiteral("a@3000") }));
    EXPECT_EQ(clock.monotonic(), 999ms + 10min);
}

TEST(ManualClock, ALoopOfTenMinutesRunsInOneAdvance)
{
    ManualClock clock;
    CancelToken token;
    int ticks = 0;
    auto loop = [&]() -> QCoro::Task<> {
        while (true) {
            co_await clock.sleep(1s, token);
            ++ticks;
        }
    };
    auto task = loop();
    // A single 600 s advance drives the loop through 600 one-second sleeps, waking each newly
    // registered sleep within the same advance.
    clock.advance(600s);
    EXPECT_EQ(ticks, 600);
    token.cancel();
    // settle runs after the cancel and before sleepers() is checked, so that the pending sleep has
    // left the list.
    ManualClock::settle();
    EXPECT_EQ(clock.sleepers(), 0);
}

TEST(ManualClock, CancellingASleeperRemovesItAndThrows)
{
    ManualClock clock;
    CancelToken token;
    bool cancelled = false;
    auto sleeper = [&]() -> QCoro::Task<> {
        try {
            co_await clock.sleep(5s, token);
        } catch (const Cancelled&) {
            cancelled = true;
        }
    };
    auto task = sleeper();
    token.cancel();
    ManualClock::settle();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(clock.sleepers(), 0);
    // Cancelling a sleeper does not move virtual time.
    EXPECT_EQ(clock.monotonic(), 0ms);
}

TEST(ManualClock, WallTimeFollowsVirtualTime)
{
    // The wall clock starts at start and moves by the same amount as virtual time, so after 90 s
    // it reads start plus 90 seconds.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC);
    ManualClock clock(start);
    clock.advance(90s);
    EXPECT_EQ(clock.now(), start.addSecs(90));
}
