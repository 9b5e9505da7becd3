#pragma once

#include "platform/CancelToken.h"
#include "platform/Cancelled.h"
#include "platform/Clock.h"
#include "platform/OnceSlot.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace TimeLimitDetail {

template <typename T> struct Outcome
{
    enum Kind {
        Value,
        TimedOut,
        CallerCancelled,
        Failed,
    };
    Kind kind = TimedOut;
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<> runWork(
    std::function<QCoro::Task<T>(CancelToken)> work, CancelToken inner, std::shared_ptr<OnceSlot<Outcome<T>>> slot)
{
    try {
        T value = co_await work(inner);
        slot->offer(Outcome<T> { Outcome<T>::Value, std::move(value), {} });
    } catch (const Cancelled&) {
        // Only the inner token cancels the work, and only after the slot already has its value.
    } catch (...) {
        slot->offer(Outcome<T> { Outcome<T>::Failed, std::nullopt, std::current_exception() });
    }
}

template <typename T>
QCoro::Task<> runLimit(
    Clock* clock, std::chrono::milliseconds limit, CancelToken inner, std::shared_ptr<OnceSlot<Outcome<T>>> slot)
{
    try {
        co_await clock->sleep(limit, inner);
    } catch (const Cancelled&) {
        // The work or the caller finished first; the offer below is then dropped.
    }
    slot->offer(Outcome<T> { Outcome<T>::TimedOut, std::nullopt, {} });
}

} // namespace TimeLimitDetail

// Runs `work` against a time limit on `clock`: the work's value, or none when the limit passed
// first. A cancelled `token` throws Cancelled, also when the outcome came just before; a time-out
// never does. Whichever comes first decides; then the token handed to the work is cancelled, so
// the work aborts its own waits and releases what it holds, and whatever it still delivers is
// dropped.
template <typename T>
QCoro::Task<std::optional<T>> withTimeLimit(
    std::function<QCoro::Task<T>(CancelToken)> work, std::chrono::milliseconds limit, CancelToken token, Clock& clock)
{
    using Outcome = TimeLimitDetail::Outcome<T>;
    token.throwIfCancelled();
    auto slot = OnceSlot<Outcome>::make();
    CancelToken inner;
    TimeLimitDetail::runWork<T>(std::move(work), inner, slot);
    if (!slot->isSet()) {
        TimeLimitDetail::runLimit<T>(&clock, limit, inner, slot);
    }
    QObject context;
    token.onCancel(&context, [slot] { slot->offer(Outcome { Outcome::CallerCancelled, std::nullopt, {} }); });
    Outcome outcome = co_await slot->wait();
    inner.cancel();
    // The caller may have cancelled after the outcome came and before this resumed, which is a
    // later turn of the event loop: it wants nothing any more, and what it lent the work (its
    // clock, its model) may be gone by now.
    token.throwIfCancelled();
    switch (outcome.kind) {
    case Outcome::Value:
        co_return std::move(outcome.value);
    case Outcome::CallerCancelled:
        throw Cancelled();
    case Outcome::Failed:
        std::rethrow_exception(outcome.error);
    case Outcome::TimedOut:
        break;
    }
    co_return std::nullopt;
}
