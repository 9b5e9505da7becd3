#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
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

// Runs the coroutine `makeTask()` returns to completion on a nested event loop and gives its
// result, or rethrows what it threw. Takes the callable rather than a task so that a lambda's
// captures stay alive for as long as the coroutine runs.
template<typename Make>
auto runTask(Make&& makeTask, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    using TaskType = std::invoke_result_t<Make&>;
    using Result = typename TaskType::value_type;

    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};

    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<Result>) {
                co_await makeTask();
            } else {
                result.emplace(co_await makeTask());
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto task = wrapper();
    if (!done) {
        QTimer::singleShot(limit, &loop, [&loop] { loop.quit(); });
        loop.exec();
    }
    if (!done) {
        throw TaskTimedOut();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<Result>) {
        return std::move(*result);
    }
}
