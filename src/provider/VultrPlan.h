#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// One of the provider's server plans.
struct VultrPlan
{
    QString id;
    // Memory in megabytes.
    qint64 ram = 0;
    // US dollars a month.
    double monthlyCost = 0;
    // The locations where the plan exists.
    QStringList locations;

    // All four members ("id", "ram", "monthly_cost", "locations") are required.
    static std::optional<VultrPlan> fromJson(const QJsonValue& value);

    friend bool operator==(const VultrPlan&, const VultrPlan&) = default;
};
