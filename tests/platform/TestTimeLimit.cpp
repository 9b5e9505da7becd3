#include "fakes/ManualClock.h"
#include "platform/Cancelled.h"
#include "platform/OnceSlot.h"
#include "platform/TimeLimit.h"
#include "support/RunTask.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Work that waits for a value the test hands in through `source`, or for its token.
QCoro::Task<int> waitForValue(
    std::shared_ptr<OnceSlot<std::optional<int>>> source, CancelToken token, std::shared_ptr<bool> sawCancel)
{
    QObject context;
    token.onCancel(&context, [source, sawCancel] {
        *sawCancel = true;
        source->offer(std::nullopt);
    });
    const auto value = co_await source->wait();
    if (!value) {
        throw Cancelled();
    }
    co_return *value;
}

struct Race
{
    ManualClock clock;
    std::shared_ptr<OnceSlot<std::optional<int>>> source = OnceSlot<std::optional<int>>::make();
    std::shared_ptr<bool> sawCancel = std::make_shared<bool>(false);
    CancelToken caller;
    bool done = false;
    bool cancelled = false;
    std::optional<int> result;

    QCoro::Task<> start(std::chrono::milliseconds limit)
    {
        try {
            // Made outside the co_await: g++ 12 destroys a closure temporary there twice.
            auto racing = withTimeLimit<int>([source = source, sawCancel = sawCancel](
                                                 CancelToken inner) { return waitForValue(source, inner, sawCancel); },
                limit, caller, clock);
            result = co_await racing;
        } catch (const Cancelled&) {
            cancelled = true;
        }
        done = true;
    }
};

} // namespace

TEST(TimeLimit, TheWorkAnsweringFirstGivesItsValue)
{
    Race race;
    auto task = race.start(1000ms);
    race.source->offer(7);
    ManualClock::settle();
    ASSERT_TRUE(race.done);
    EXPECT_EQ(race.result, 7);
    // The limit's sleeper is stopped, not left to fire later.
    EXPECT_EQ(race.clock.sleepers(), 0);
}

TEST(TimeLimit, TheLimitPassingFirstGivesNoneAndStopsTheWork)
{
    Race race;
    auto task = race.start(1000ms);
    race.clock.advance(999ms);
    EXPECT_FALSE(race.done);
    race.clock.advance(1ms);
    ManualClock::settle();
    ASSERT_TRUE(race.done);
    EXPECT_FALSE(race.cancelled) << "a time-out must never look like a cancellation";
    EXPECT_EQ(race.result, std::nullopt);
    EXPECT_TRUE(*race.sawCancel);
}

TEST(TimeLimit, AValueArrivingAfterTheTimeOutDoesNotChangeTheAnswer)
{
    // Both finish in one turn of the loop: the time-out first, then the late "connected".
    Race race;
    auto task = race.start(50ms);
    race.clock.advance(50ms);
    race.source->offer(7);
    ManualClock::settle();
    ASSERT_TRUE(race.done);
    EXPECT_EQ(race.result, std::nullopt);
}

TEST(TimeLimit, CancellingTheCallerThrowsCancelled)
{
    Race race;
    auto task = race.start(1000ms);
    race.caller.cancel();
    ManualClock::settle();
    ASSERT_TRUE(race.done);
    EXPECT_TRUE(race.cancelled);
    EXPECT_TRUE(*race.sawCancel);
    EXPECT_EQ(race.clock.sleepers(), 0);
}

// The value is in before the cancel, but the caller resumes only on a later turn of the loop, when
// whatever it would touch next may be gone.
TEST(TimeLimit, ACancelBeforeTheCallerResumesWinsOverAValueAlreadyIn)
{
    Race race;
    auto task = race.start(1000ms);
    race.source->offer(7);
    race.caller.cancel();
    ManualClock::settle();
    ASSERT_TRUE(race.done);
    EXPECT_TRUE(race.cancelled);
    EXPECT_EQ(race.result, std::nullopt);
}

TEST(TimeLimit, AnErrorOfTheWorkReachesTheCaller)
{
    ManualClock clock;
    auto failing = [](CancelToken) -> QCoro::Task<int> {
        throw std::runtime_error("broken");
        co_return 0;
    };
    EXPECT_THROW(
        runTask([&] { return withTimeLimit<int>(failing, 1000ms, CancelToken(), clock); }, 2s), std::runtime_error);
}
