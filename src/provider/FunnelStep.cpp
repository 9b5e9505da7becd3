/*
 * Maps each milestone to its wire name through one table. fromRawValue, allCases and rawValue all
 * scan that same table, so the table's order is the order allCases returns.
 */
#include "provider/FunnelStep.h"

#include <array>

namespace {

struct Row
{
    FunnelStep::Value value;
    const char* raw;
};

// A new enumerator needs a row here and a larger array size; a value with no row gets an empty raw
// value.
constexpr std::array<Row, 7> rows { {
    { FunnelStep::firstLaunch, "first_launch" },
    { FunnelStep::vultrStep, "vultr_step" },
    { FunnelStep::vultrKeyOK, "vultr_key_ok" },
    { FunnelStep::buildStarted, "build_started" },
    { FunnelStep::buildOK, "build_ok" },
    { FunnelStep::buildFailed, "build_failed" },
    { FunnelStep::firstConnected, "first_connected" },
} };

} // namespace

std::optional<FunnelStep> FunnelStep::fromRawValue(const QString& raw)
{
    for (const Row& row : rows) {
        // The match is exact and case-sensitive: "First_launch", or a trailing space, gives no
        // step.
        if (raw == QLatin1String(row.raw)) {
            return FunnelStep(row.value);
        }
    }
    return std::nullopt;
}

QList<FunnelStep> FunnelStep::allCases()
{
    QList<FunnelStep> all;
    for (const Row& row : rows) {
        all.append(FunnelStep(row.value));
    }
    return all;
}

QString FunnelStep::rawValue() const
{
    for (const Row& row : rows) {
        if (row.value == m_value) {
            return QLatin1String(row.raw);
        }
    }
    return {};
}

void FunnelStep::reach(const Sink& sink) const
{
    if (sink) {
        sink(*this);
    }
}
