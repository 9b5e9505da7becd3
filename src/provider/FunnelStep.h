#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The usage milestones. reach() only hands the step to the receiver it is given; counting each
// milestone once per install and sending it is the usage counter's job.
class FunnelStep
{
public:
    enum Value {
        firstLaunch,
        vultrStep,
        vultrKeyOK,
        buildStarted,
        buildOK,
        buildFailed,
        firstConnected,
    };

    constexpr FunnelStep(Value value)
        : m_value(value)
    {
    }

    // Only an exact raw value gives a step.
    static std::optional<FunnelStep> fromRawValue(const QString& raw);
    static QList<FunnelStep> allCases();

    [[nodiscard]] QString rawValue() const;
    [[nodiscard]] constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

    // Where reached milestones go. The launch code makes the one that hands each step to the
    // usage counter; whatever reaches milestones takes a sink as an argument (tests pass one that
    // records the steps, demonstrations one that drops them).
    using Sink = std::function<void(FunnelStep)>;

    // Calls `sink` with this step, synchronously; an empty sink drops it. Never fails, never
    // waits.
    void reach(const Sink& sink) const;

private:
    Value m_value;
};
