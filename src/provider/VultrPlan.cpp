/*
 * Reads one plan record from the provider's JSON.
 */
#include "provider/VultrPlan.h"

#include "platform/JsonReader.h"

std::optional<VultrPlan> VultrPlan::fromJson(const QJsonValue& value)
{
    JsonReader r(value);
    VultrPlan plan;
    plan.id = r.string(QLatin1StringView("id"));
    plan.ram = r.integer(QLatin1StringView("ram"));
    plan.monthlyCost = r.number(QLatin1StringView("monthly_cost"));
    const QJsonArray locations = r.array(QLatin1StringView("locations"));
    // A location that is not a string rejects the whole plan at once instead of being skipped.
    for (const QJsonValue& location : locations) {
        if (!location.isString()) {
            return std::nullopt;
        }
        plan.locations.append(location.toString());
    }
    // Failures from the other fields are checked only here, after the loop has run.
    if (!r.ok()) {
        return std::nullopt;
    }
    return plan;
}
