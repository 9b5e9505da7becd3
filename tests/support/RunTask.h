#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Thrown by runTask when a coroutine did not finish in time; GoogleTest reports it as a failure
// of the test instead of letting a hung coroutine hang the whole run.
class TaskTimedOut : public std::runtime_error
{
public:
    TaskTimedOut()
        : std::runtime_error("the coroutine did not finish within its time limit")
    {
    }
};

namespace RunTaskDetail {

// Everything the driving coroutine touches. A coroutine that timed out is not stopped (a
// QCoro task cannot be), and whatever it waited for may still resume it later in the same
// test; it must then find this state, and the callable whose captures it may use, alive
// instead of runTask's long-gone frame, and must not end a later runTask's loop.
template <typename Callable, typename Result> struct State
{
    explicit State(Callable callable)
        : make(std::move(callable))
    {
    }

    Callable make;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result {};
    QPointer<QEventLoop> loop;
};

template <typename Result, typename StateType> QCoro::Task<> drive(std::shared_ptr<StateType> state)
{
    try {
        if constexpr (std::is_void_v<Result>) {
            co_await state->make();
        } else {
            state->result.emplace(co_await state->make());
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop) {
        state->loop->quit();
    }
}

} // namespace RunTaskDetail

// Runs the coroutine `makeTask()` returns to completion on a nested event loop and gives its
// result, or rethrows what it threw. Takes the callable rather than a task, and keeps a copy of
// it for as long as the coroutine runs, so that a lambda's captures stay alive even when the
// coroutine outlives the call.
template <typename Make> auto runTask(Make&& makeTask, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    using Callable = std::decay_t<Make>;
    using TaskType = std::invoke_result_t<Callable&>;
    using Result = typename TaskType::value_type;
    using StateType = RunTaskDetail::State<Callable, Result>;

    QEventLoop loop;
    auto state = std::make_shared<StateType>(Callable(std::forward<Make>(makeTask)));
    state->loop = &loop;
    auto task = RunTaskDetail::drive<Result>(state);
    if (!state->done) {
        QTimer::singleShot(limit, &loop, [&loop] { loop.quit(); });
        loop.exec();
    }
    state->loop = nullptr;
    if (!state->done) {
        throw TaskTimedOut();
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<Result>) {
        return std::move(*state->result);
    }
}
