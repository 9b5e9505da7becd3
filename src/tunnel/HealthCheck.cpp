#include "tunnel/HealthCheck.h"

#include "platform/BuildInfo.h"
#include "platform/Clock.h"
#include "platform/TimeLimit.h"
#include "tunnel/HelperStatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// The API's own reply times: "/connections" and "/proxies" are small and local.
constexpr auto statsLimit = 2s;
// The proxy tests each protocol for up to 8 s before it answers, and sends nothing meanwhile.
constexpr auto retestLimit = 10s;
// A request that sets no limit of its own: the whole of it, and the longest silence within it.
constexpr auto requestLimit = 60s;
constexpr auto idleLimit = 6s;

// How long a request may take: a limit of its own bounds the whole request and any silence in
// it alike, so that no shorter idle limit cuts it early; without one, the session's limits hold.
struct Limits
{
    std::chrono::milliseconds whole;
    std::chrono::milliseconds idle;

    static Limits own(std::chrono::milliseconds limit) { return { limit, limit }; }
    static Limits session() { return { requestLimit, idleLimit }; }
};

using Response = HTTPTransport::Response;

bool succeeded(const Response& response)
{
    return response.status >= 200 && response.status < 300;
}

std::optional<QJsonObject> objectIn(const QByteArray& body)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// A total that is not a number a 64-bit count can hold counts as missing. A whole number the
// reply wrote within the range is taken as written; any other is a double, and 2^63 is the first
// double beyond the range: converting it or anything larger is undefined.
qint64 total(const QJsonValue& value)
{
    constexpr double beyond = 9'223'372'036'854'775'808.0;
    if (!value.isDouble()) {
        return 0;
    }
    const QVariant exact = value.toVariant();
    if (exact.typeId() == QMetaType::LongLong) {
        return exact.toLongLong();
    }
    const double number = value.toDouble();
    if (!(number >= -beyond && number < beyond)) {
        return 0;
    }
    return static_cast<qint64>(number);
}

// A delay of at least 1 ms; the API writes 0 for a test that failed.
std::optional<int> delay(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (number != std::floor(number) || number < 1 || number > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

} // namespace

struct HealthCheck::Core
{
    std::shared_ptr<HTTPTransport> transport;
    Clock* clock;
    HelperPaths paths;
    Addresses addresses;

    std::optional<HTTPTransport::Request> clashRequest(const QString& path) const;
};

namespace {

// One request within `limits`; none on every outcome without a reply. The caller's
// cancellation still ends it with Cancelled.
QCoro::Task<std::optional<Response>> fetch(
    std::shared_ptr<const HealthCheck::Core> core, HTTPTransport::Request request, Limits limits, CancelToken token)
{
    request.timeout = limits.idle;
    const std::shared_ptr<HTTPTransport> transport = core->transport;
    try {
        auto limited = withTimeLimit<Response>(
            [transport, request](CancelToken inner) { return transport->send(request, inner); }, limits.whole, token,
            *core->clock);
        co_return co_await limited;
    } catch (const HTTPTransport::Failure&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<HealthCheck::Stats>> statsWith(
    std::shared_ptr<const HealthCheck::Core> core, CancelToken token)
{
    auto connectionsRequest = core->clashRequest(QStringLiteral("/connections"));
    auto proxiesRequest = core->clashRequest(QStringLiteral("/proxies"));
    if (!connectionsRequest || !proxiesRequest) {
        co_return std::nullopt;
    }
    // Both are in flight before either is awaited.
    auto connections = fetch(core, *connectionsRequest, Limits::own(statsLimit), token);
    auto proxies = fetch(core, *proxiesRequest, Limits::own(statsLimit), token);
    const auto connectionsReply = co_await connections;
    const auto proxiesReply = co_await proxies;
    if (!connectionsReply || !succeeded(*connectionsReply)) {
        co_return std::nullopt;
    }
    std::optional<QByteArray> proxiesBody;
    if (proxiesReply && succeeded(*proxiesReply)) {
        proxiesBody = proxiesReply->body;
    }
    co_return HealthCheck::readStats(connectionsReply->body, proxiesBody);
}

QCoro::Task<std::optional<int>> probeWith(std::shared_ptr<const HealthCheck::Core> core, CancelToken token)
{
    HTTPTransport::Request request;
    request.url = core->addresses.probePage;
    const auto start = core->clock->monotonic();
    const auto reply = co_await fetch(core, request, Limits::session(), token);
    if (!reply || reply->status != 204) {
        co_return std::nullopt;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(core->clock->monotonic() - start);
    co_return static_cast<int>(elapsed.count());
}

QCoro::Task<std::optional<QString>> activeOutboundWith(std::shared_ptr<const HealthCheck::Core> core, CancelToken token)
{
    const auto request = core->clashRequest(QStringLiteral("/proxies/proxy"));
    if (!request) {
        co_return std::nullopt;
    }
    const auto reply = co_await fetch(core, *request, Limits::session(), token);
    if (!reply || !succeeded(*reply)) {
        co_return std::nullopt;
    }
    const auto object = objectIn(reply->body);
    if (!object || !object->value(QLatin1String("now")).isString()) {
        co_return std::nullopt;
    }
    co_return object->value(QLatin1String("now")).toString();
}

QCoro::Task<> retestWith(std::shared_ptr<const HealthCheck::Core> core, CancelToken token)
{
    const auto request = core->clashRequest(HealthCheck::retestPath(core->addresses.testPage));
    if (!request) {
        co_return;
    }
    co_await fetch(core, *request, Limits::own(retestLimit), token);
}

} // namespace

HealthCheck::HealthCheck(std::shared_ptr<HTTPTransport> transport, Clock& clock, HelperPaths paths, Addresses addresses)
    : m_core(
        std::make_shared<const Core>(Core { std::move(transport), &clock, std::move(paths), std::move(addresses) }))
{
}

HealthCheck::Addresses HealthCheck::Addresses::of(const BuildInfo& build)
{
    // Both are reached through the tunnel and must answer over TLS, so that nothing on the way
    // can answer for them.
    const auto overTls = [](QUrl page) {
        if (page.scheme() == QLatin1String("http")) {
            page.setScheme(QStringLiteral("https"));
        }
        return page;
    };
    const QList<QUrl>& pages = build.connectivityPages;
    Addresses addresses;
    addresses.probePage = pages.isEmpty() ? QUrl() : overTls(pages.first());
    addresses.testPage = pages.size() > 1 ? overTls(pages.at(1)) : addresses.probePage;
    return addresses;
}

std::optional<HTTPTransport::Request> HealthCheck::Core::clashRequest(const QString& path) const
{
    const std::optional<QString> secret = HelperStatus::controlAPISecret(paths);
    if (!secret) {
        return std::nullopt;
    }
    for (const QChar c : *secret) {
        // A line break or other control character inside would end the header early and let
        // the rest pass as headers of its own; a replaced byte means the file is not UTF-8.
        if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter) {
            return std::nullopt;
        }
    }
    HTTPTransport::Request request;
    request.url = QUrl(addresses.api.toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
    request.timeout = requestLimit;
    request.headers.append({ "Authorization", "Bearer " + secret->toUtf8() });
    return request;
}

std::optional<HTTPTransport::Request> HealthCheck::clashRequest(const QString& path) const
{
    return m_core->clashRequest(path);
}

QCoro::Task<std::optional<HealthCheck::Stats>> HealthCheck::stats(CancelToken token) const
{
    return statsWith(m_core, std::move(token));
}

QCoro::Task<std::optional<int>> HealthCheck::probe(CancelToken token) const
{
    return probeWith(m_core, std::move(token));
}

QCoro::Task<std::optional<QString>> HealthCheck::activeOutbound(CancelToken token) const
{
    return activeOutboundWith(m_core, std::move(token));
}

QCoro::Task<> HealthCheck::retestProtocols(CancelToken token) const
{
    return retestWith(m_core, std::move(token));
}

QString HealthCheck::retestPath(const QUrl& testPage)
{
    return QStringLiteral("/group/proxy/delay?url=")
        + QString::fromLatin1(QUrl::toPercentEncoding(testPage.toString(QUrl::FullyEncoded)))
        + QStringLiteral("&timeout=8000");
}

std::optional<HealthCheck::Stats> HealthCheck::readStats(
    const QByteArray& connections, const std::optional<QByteArray>& proxies)
{
    const auto traffic = objectIn(connections);
    if (!traffic) {
        return std::nullopt;
    }
    Stats stats;
    stats.downloaded = total(traffic->value(QLatin1String("downloadTotal")));
    stats.uploaded = total(traffic->value(QLatin1String("uploadTotal")));
    const QJsonValue open = traffic->value(QLatin1String("connections"));
    stats.connections = open.isArray() ? static_cast<int>(open.toArray().size()) : 0;

    const auto groups = proxies ? objectIn(*proxies) : std::nullopt;
    if (!groups || !groups->value(QLatin1String("proxies")).isObject()) {
        return stats;
    }
    const QJsonObject members = groups->value(QLatin1String("proxies")).toObject();
    for (auto member = members.begin(); member != members.end(); ++member) {
        if (!member.value().isObject()) {
            continue;
        }
        const QJsonObject outbound = member.value().toObject();
        if (member.key() == QLatin1String("proxy")) {
            const QJsonValue now = outbound.value(QLatin1String("now"));
            stats.active = now.isString() ? std::optional<QString>(now.toString()) : std::nullopt;
        }
        const QJsonArray history = outbound.value(QLatin1String("history")).toArray();
        const bool entries
            = std::all_of(history.begin(), history.end(), [](const QJsonValue& v) { return v.isObject(); });
        if (history.isEmpty() || !entries) {
            continue;
        }
        if (const auto latest = delay(history.last().toObject().value(QLatin1String("delay")))) {
            stats.delays.insert(member.key(), *latest);
        }
    }
    return stats;
}
