#include "platform/OnceSlot.h"
#include "support/RunTask.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// One call site for both runs below, so that the second runs in the very frame the first left.
[[gnu::noinline]] int waitOn(std::shared_ptr<OnceSlot<int>> slot, std::chrono::milliseconds limit)
{
    return runTask([slot]() -> QCoro::Task<int> { co_return co_await slot->wait(); }, limit);
}

} // namespace

TEST(RunTask, GivesTheResultOrRethrows)
{
    EXPECT_EQ(runTask([]() -> QCoro::Task<int> { co_return 7; }), 7);
    EXPECT_THROW(runTask([]() -> QCoro::Task<> {
        throw std::runtime_error("broken");
        co_return;
    }),
        std::runtime_error);
}

TEST(RunTask, ACoroutineResumedAfterItsTimeOutLeavesTheNextRunAlone)
{
    auto late = OnceSlot<int>::make();
    EXPECT_THROW(waitOn(late, 10ms), TaskTimedOut);

    // The timed-out coroutine is resumed while the next run waits: its answer must not end
    // that run, nor land in it.
    auto next = OnceSlot<int>::make();
    QTimer::singleShot(0ms, [late] { late->offer(1); });
    QTimer::singleShot(50ms, [next] { next->offer(2); });
    EXPECT_EQ(waitOn(next, 5s), 2);
}
