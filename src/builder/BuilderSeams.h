#pragma once

#include "platform/CancelToken.h"
#include "provider/Region.h"
#include "provider/VultrAPI.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The closures the builder is made with, beside its interfaces.

// Makes a provider client for an API key. A call may outlive the builder's interest in it, so the
// client is shared with every call that uses it.
using MakeVultr = std::function<std::shared_ptr<VultrAPI>(const QString& apiKey)>;

// The TCP connect time to a location in milliseconds, none when it cannot be measured. Measured
// outside any tunnel. Never fails; throws Cancelled once `token` is cancelled.
using MeasureLatency = std::function<QCoro::Task<std::optional<double>>(Region region, CancelToken token)>;

// Whether a new server answers from this network, outside any tunnel. Never fails; throws
// Cancelled once `token` is cancelled.
using CheckReach = std::function<QCoro::Task<bool>(QString address, CancelToken token)>;
