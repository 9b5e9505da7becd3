#pragma once

#include "fakes/ManualClock.h"
#include "support/RunTask.h"

#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

// Like runTask, for a coroutine that waits on a ManualClock: whenever it sleeps there, the clock
// moves on to the earliest sleeper's deadline, so that waits of minutes pass at once while real
// work between them (loopback HTTP, processes) runs at its own pace. Throws TaskTimedOut when
// the coroutine hangs on something other than the clock, or when `virtualLimit` of clock time
// passes without its end.
template <typename Make>
auto runOnClock(ManualClock& clock, Make&& makeTask, std::chrono::milliseconds virtualLimit = std::chrono::hours(2))
{
    using Callable = std::decay_t<Make>;
    using TaskType = std::invoke_result_t<Callable&>;
    using Result = typename TaskType::value_type;
    using StateType = RunTaskDetail::State<Callable, Result>;

    auto state = std::make_shared<StateType>(Callable(std::forward<Make>(makeTask)));
    auto task = RunTaskDetail::drive<Result>(state);
    const auto began = clock.monotonic();
    while (!state->done) {
        if (!QTest::qWaitFor([&] { return state->done || clock.sleepers() > 0; }, 20000)) {
            throw TaskTimedOut();
        }
        if (state->done) {
            break;
        }
        const std::chrono::milliseconds wake = *clock.nextWake();
        if (clock.monotonic() - began + wake > virtualLimit) {
            throw TaskTimedOut();
        }
        clock.advance(wake);
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<Result>) {
        return std::move(*state->result);
    }
}

// Lets work that waits on `clock` run, moving the clock to each sleeper's deadline whenever
// something sleeps there, until `done` holds. False when it still does not hold after
// `virtualLimit` of clock time, or when nothing sleeps and nothing happens for 20 s.
inline bool advanceUntil(ManualClock& clock, const std::function<bool()>& done,
    std::chrono::milliseconds virtualLimit = std::chrono::hours(2))
{
    const auto began = clock.monotonic();
    while (!done()) {
        if (!QTest::qWaitFor([&] { return done() || clock.sleepers() > 0; }, 20000)) {
            return false;
        }
        if (done()) {
            break;
        }
        const std::chrono::milliseconds wake = *clock.nextWake();
        if (clock.monotonic() - began + wake > virtualLimit) {
            return false;
        }
        clock.advance(wake);
    }
    return true;
}
