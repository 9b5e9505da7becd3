/*
 * Tests CancelToken, whose copies share one cancelled flag, and OnceSlot, a single-value slot that
 * a coroutine can await. onCancel callbacks are tied to a QObject context and fire at most once.
 * OnceSlot keeps the first value offered and reports each later offer as lost, including when the
 * offers race from several threads. The values are read by awaiting wait() inside runTask.
 */
#include "platform/CancelToken.h"
#include "platform/Cancelled.h"
#include "platform/OnceSlot.h"
#include "support/RunTask.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

TEST(CancelToken, CopiesShareOneFlag)
{
    CancelToken token;
    // The copy is const, yet it still observes the cancel made through the original.
    const CancelToken copy = token;
    EXPECT_FALSE(copy.isCancelled());
    token.cancel();
    EXPECT_TRUE(copy.isCancelled());
    EXPECT_THROW(copy.throwIfCancelled(), Cancelled);
    // A freshly made token is independent of the one cancelled above.
    EXPECT_FALSE(CancelToken().isCancelled());
}

TEST(CancelToken, OnCancelRunsOnceAndAtOnceWhenAlreadyCancelled)
{
    CancelToken token;
    QObject context;
    int calls = 0;
    token.onCancel(&context, [&] { ++calls; });
    token.cancel();
    // A second cancel does not run the callbacks again.
    token.cancel();
    EXPECT_EQ(calls, 1);
    // Registering after cancellation runs the callback at once, so calls reaches 2 without another
    // cancel.
    token.onCancel(&context, [&] { ++calls; });
    EXPECT_EQ(calls, 2);
}

TEST(CancelToken, OnCancelEndsWithItsContext)
{
    CancelToken token;
    int calls = 0;
    {
        // The context is destroyed before cancel is called, and that must drop the callback.
        QObject context;
        token.onCancel(&context, [&] { ++calls; });
    }
    token.cancel();
    EXPECT_EQ(calls, 0);
}

TEST(OnceSlot, TheFirstOfferWins)
{
    auto slot = OnceSlot<int>::make();
    EXPECT_TRUE(slot->offer(1));
    EXPECT_FALSE(slot->offer(2));
    // The value that won the first offer is the one the waiter receives.
    EXPECT_EQ(runTask([&]() -> QCoro::Task<int> { co_return co_await slot->wait(); }), 1);
}

TEST(OnceSlot, AWaiterIsResumedByALaterOfferAndATimeOutGivesItsOwnValue)
{
    auto slot = OnceSlot<QString>::make();
    // The 10 ms offer wins and resumes the waiter. The 2 s offer would find the slot already
    // filled, so it cannot change the result.
    QTimer::singleShot(10ms, [slot] { slot->offer(QStringLiteral("time-out")); });
    QTimer::singleShot(2s, [slot] { slot->offer(QStringLiteral("late answer")); });
    EXPECT_EQ(runTask([&]() -> QCoro::Task<QString> { co_return co_await slot->wait(); }), QStringLiteral("time-out"));
}

TEST(OnceSlot, RacingOffersFromThreadsGiveExactlyOneWinner)
{
    auto slot = OnceSlot<int>::make();
    std::atomic<int> winners { 0 };
    std::vector<std::thread> threads;
    // Eight threads offer their own index at the same time, and the atomic counter counts the
    // offers that succeed.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            if (slot->offer(i)) {
                ++winners;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(winners.load(), 1);
    const int value = runTask([&]() -> QCoro::Task<int> { co_return co_await slot->wait(); });
    // Which thread wins is not determined, so only the range 0 to 7 is checked.
    EXPECT_GE(value, 0);
    EXPECT_LT(value, 8);
}
