#pragma once

#include "platform/CancelToken.h"

#include <QCoroTask>
#include <QDateTime>

#include <chrono>

// Time as the models see it. Loops and retries sleep on a monotonic clock that keeps counting
// while the machine is suspended; records carry wall time. Every user of time is handed a clock:
// the application's is the LiveClock of its LiveServices, tests pass a ManualClock so that loops
// of minutes run in milliseconds.
class Clock
{
public:
    virtual ~Clock() = default;

    // Wall time, for records that are saved and shown.
    [[nodiscard]] virtual QDateTime now() const = 0;
    // A monotonic reading from an arbitrary origin that includes time spent suspended.
    [[nodiscard]] virtual std::chrono::nanoseconds monotonic() const = 0;
    // Ends after `duration`, or throws Cancelled as soon as `token` is cancelled. A zero or
    // negative duration ends at once (after checking the token).
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration, CancelToken token) = 0;
};
