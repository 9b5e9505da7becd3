/*
 * Races two threads offering different values into one OnceSlot that a coroutine is already
 * awaiting. It checks that exactly one offer reports success, that the waiter resumes once, and
 * that the waiter receives the winning offer's value. Each of the fifty rounds starts with a fresh
 * slot and fresh counters, so a rare interleaving has several chances to show up.
 */
#include "platform/OnceSlot.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

TEST(OnceSlot, OffersFromTwoThreadsResumeTheWaiterOnceWithTheFirstValue)
{
    for (int round = 0; round < 50; ++round) {
        auto slot = OnceSlot<int>::make();
        int resumed = 0;
        int value = 0;
        auto waiter = [](std::shared_ptr<OnceSlot<int>> slot, int* resumed, int* value) -> QCoro::Task<> {
            *value = co_await slot->wait();
            ++*resumed;
        };
        auto task = waiter(slot, &resumed, &value);
        std::atomic<int> winners { 0 };
        std::atomic<int> firstWinner { 0 };
        std::atomic<bool> go { false };
        auto offerer = [&](int mine) {
            // Both threads spin here until go is set, so that their offers start as close together
            // as possible.
            while (!go) { }
            if (slot->offer(mine)) {
                ++winners;
                firstWinner = mine;
            }
        };
        std::thread a(offerer, 1);
        std::thread b(offerer, 2);
        go = true;
        a.join();
        b.join();
        // The event loop runs twice before the checks, so a resumption delivered through queued
        // events has been handled by then.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_EQ(winners, 1);
        EXPECT_EQ(resumed, 1);
        EXPECT_EQ(value, firstWinner);
    }
}
