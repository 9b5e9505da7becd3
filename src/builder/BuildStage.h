#pragma once

#include <QList>
#include <QString>

#include <optional>

// The four stages of a server build, in the order they run. Stored in JSON as the raw value.
class BuildStage
{
public:
    enum Value {
        create = 0,
        startUp = 1,
        install = 2,
        test = 3,
    };

    // The stage's share of the whole progress bar, between 0 and 1.
    struct Span
    {
        double start;
        double end;
    };

    constexpr BuildStage(Value value)
        : m_value(value)
    {
    }

    // Only 0 to 3 are stages.
    static std::optional<BuildStage> fromRawValue(qint64 raw);
    // In raw-value order; the set-up page draws one step per case.
    static QList<BuildStage> allCases();

    [[nodiscard]] constexpr int rawValue() const { return static_cast<int>(m_value); }
    [[nodiscard]] constexpr Value value() const { return m_value; }
    constexpr operator Value() const { return m_value; }

    [[nodiscard]] QString title() const;
    [[nodiscard]] Span span() const;
    // Seconds the stage usually takes.
    [[nodiscard]] double expected() const;

private:
    Value m_value;
};
