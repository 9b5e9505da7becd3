#pragma once

#include "fakes/ManualClock.h"
#include "support/RunTask.h"

#include <QTest>

#include <chrono>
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
