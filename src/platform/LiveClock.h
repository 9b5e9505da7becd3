#pragma once

#include "platform/Clock.h"

// Sleeps on CLOCK_BOOTTIME through a timerfd watched by the event loop, so a sleep that spans
// a system suspend ends on time instead of being stretched by the suspended hours.
class LiveClock : public Clock
{
public:
    [[nodiscard]] QDateTime now() const override;
    [[nodiscard]] std::chrono::nanoseconds monotonic() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds duration, CancelToken token) override;
};
