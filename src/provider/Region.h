#pragma once

#include "platform/CancelToken.h"
#include "platform/NetworkInterfaces.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Clock;
struct BuildInfo;

// TCP connect times in milliseconds keyed by Region::id; a location not measured has no entry.
using Latencies = QHash<QString, double>;

// One of the provider's locations offered for the user's server.
struct Region
{
    QString id;
    QString city;
    QString testHost;

    // nrt Tokyo, itm Osaka, icn Seoul, sgp Singapore, with the build's test hosts; this order
    // breaks every tie in a ranking.
    static QList<Region> all(const BuildInfo& build);
    // The row whose id equals `id` exactly.
    static std::optional<Region> named(const QString& id, const BuildInfo& build);

    [[nodiscard]] QString country() const;
    // The flag image's name; none for a location outside the table.
    [[nodiscard]] std::optional<QString> countryCode() const;
    [[nodiscard]] QString title() const;

    // Measured before unmeasured, lower latency first, and the input order for every tie.
    static QList<Region> ranked(const QList<Region>& regions, const Latencies& latency);

    // The best of three connects to the test host's port 443, optionally bound to a network
    // interface (else around a tunnel to one of `interfaces`), timed on `clock`; none when the
    // host does not resolve or no connect succeeds. Cancelling `token` throws Cancelled.
    static QCoro::Task<std::optional<double>> measure(
        Region region, Clock& clock, NetworkInterfaces interfaces, std::optional<QString> via, CancelToken token = {});

    // The same measure over the given steps: resolving the test host and one timed connect to the
    // resolved address. The live measure passes the TCP probes; tests pass scripted steps.
    using Resolve = std::function<QCoro::Task<std::optional<QString>>(QString host)>;
    using Connect = std::function<QCoro::Task<std::optional<double>>(QString address)>;
    static QCoro::Task<std::optional<double>> measure(Region region, Resolve resolve, Connect connect);

    [[nodiscard]] QJsonObject toJson() const;
    // All three members are required.
    static std::optional<Region> fromJson(const QJsonValue& value);

    friend bool operator==(const Region&, const Region&) = default;
};
