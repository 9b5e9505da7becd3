#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The usage milestones. reach() only hands the step to the replaceable receiver `sink`; counting
// each milestone once per install and sending it is the usage counter's job.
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

    // Calls the current sink with this step, synchronously. Never fails, never waits.
    void reach() const;

    // The process-wide receiver; initially one that drops every step. The launch code sets it
    // once, on the main thread, before any step but the launch one is reached.
    static std::function<void(FunnelStep)>& sink();

private:
    Value m_value;
};
