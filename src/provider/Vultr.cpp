/*
 * Client for the provider's JSON API. Vultr keeps only a shared, immutable Core: key, base
 * address, transport, clock, retry delay and time-out. Each public method passes a copy of that
 * pointer to a free coroutine, so the state stays alive while a call runs. Every request goes
 * through `send`, which adds the bearer key, turns non-2xx replies into VultrError and retries
 * failures that left no reply. Listings go through `all`, which pages with cursors and reads each
 * item with `readPage`. Static helpers choose the cheapest plan and compare public keys.
 */
#include "provider/Vultr.h"

#include "platform/BuildInfo.h"
#include "platform/Cancelled.h"
#include "platform/Clock.h"
#include "platform/JsonReader.h"
#include "provider/VultrError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <functional>

// Never changed after construction, so running calls can share it without copying.
struct Vultr::Core
{
    QString key;
    QUrl base;
    std::shared_ptr<HTTPTransport> transport;
    Clock* clock;
    // Base step of a linear back-off: the n-th retry waits n times this.
    std::chrono::milliseconds retryDelay;
    std::chrono::milliseconds timeout;
};

namespace {

using Core = Vultr::Core;
using CorePtr = std::shared_ptr<const Core>;

// One page of a listing. An empty `next` means it is the last page.
template <typename Item> struct Page
{
    QList<Item> items;
    QString next;
};

// The error text of an error reply: its "error" member when that is a string, else nothing.
QString errorText(const QByteArray& body)
{
    // A body that is not a JSON object reads as an empty object, so the member is missing and the
    // text is empty.
    const QJsonValue error = QJsonDocument::fromJson(body).object().value(QLatin1String("error"));
    return error.isString() ? error.toString() : QString();
}

QJsonObject decodeObject(const QByteArray& body)
{
    QJsonParseError parse {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    // Both unparsable JSON and JSON that is not an object are treated as an unreadable reply.
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        throw VultrError::unexpectedReply();
    }
    return document.object();
}

// The cursor of the next page, "" when the listing ends. A "meta", "links" or "next" of the
// wrong type makes the reply unreadable.
QString nextCursor(JsonReader& page)
{
    const auto meta = page.optionalObject(QLatin1String("meta"));
    if (!meta) {
        return {};
    }
    JsonReader metaReader(*meta);
    const auto links = metaReader.optionalObject(QLatin1String("links"));
    // The failure is copied onto the page reader with `fail()`, because `readPage` tests only that
    // reader.
    if (!metaReader.ok()) {
        page.fail();
        return {};
    }
    if (!links) {
        return {};
    }
    JsonReader linksReader(*links);
    const auto next = linksReader.optionalString(QLatin1String("next"));
    if (!linksReader.ok()) {
        page.fail();
        return {};
    }
    // A missing "next" gives "", which ends the paging.
    return next.value_or(QString());
}

// Reads the array `member` of a page with `readItem` and the page's cursor.
template <typename Item>
Page<Item> readPage(
    const QByteArray& body, QLatin1String member, const std::function<std::optional<Item>(const QJsonValue&)>& readItem)
{
    JsonReader reader(decodeObject(body));
    Page<Item> page;
    const QJsonArray array = reader.array(member);
    // Any failure the reader records, while reading the array or the cursor, surfaces at the
    // single `ok()` test after the loop.
    for (const QJsonValue& value : array) {
        auto item = readItem(value);
        // One unreadable item rejects the whole page; it is not skipped.
        if (!item) {
            throw VultrError::unexpectedReply();
        }
        page.items.append(std::move(*item));
    }
    page.next = nextCursor(reader);
    if (!reader.ok()) {
        throw VultrError::unexpectedReply();
    }
    return page;
}

// An identifier as one path segment: nothing in it can reach another path or add a query.
// A segment of dots alone would climb the path even when encoded (URLs treat "%2E" as "."), and
// the provider has nothing by such a name, so it is not found without asking.
QString segment(const QString& id)
{
    // For example, "." and ".." throw here, while "a.b" passes.
    if (!id.isEmpty() && id.count(QLatin1Char('.')) == id.size()) {
        throw VultrError::notFound();
    }
    // With no exceptions given, only letters, digits and "-._~" stay as they are. "a/b?c" becomes
    // "a%2Fb%3Fc".
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QCoro::Task<QByteArray> send(
    CorePtr core, QByteArray method, QString path, std::optional<QJsonObject> body, CancelToken token)
{
    HTTPTransport::Request request;
    request.method = method;
    // The base always ends in "/" (see `withFinalSlash`). A relative path is therefore added under
    // the base's last segment instead of replacing it.
    request.url = core->base.resolved(QUrl(path));
    request.timeout = core->timeout;
    request.headers.append({ QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + core->key.toUtf8() });
    if (body) {
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        request.headers.append({ QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json") });
    }
    const bool isPost = method == "POST";

    // Attempts 0, 1 and 2: at most three sends.
    for (int attempt = 0;; ++attempt) {
        token.throwIfCancelled();
        // Whether this failure, which left no reply, may be sent again.
        bool mayRetry = false;
        try {
            const HTTPTransport::Response response = co_await core->transport->send(request, token);
            if (response.status >= 200 && response.status <= 299) {
                co_return response.body;
            }
            // An error reply reached the provider and was answered: never sent again.
            throw VultrError::from(response.status, errorText(response.body));
        } catch (const Cancelled&) {
            // Cancellation and provider errors are passed on at once, never retried.
            throw;
        } catch (const VultrError&) {
            throw;
        } catch (const HTTPTransport::Failure& failure) {
            // A POST is resent only when the transport says the request never reached the server,
            // so a create cannot happen twice.
            mayRetry = !isPost || failure.neverReachedServer();
        } catch (const std::exception&) {
            // For an unknown error it cannot be told whether a POST arrived, so a POST is not
            // resent.
            mayRetry = !isPost;
        }
        // A failure caused by cancelling during the send is reported as Cancelled, not as
        // unreachable.
        if (token.isCancelled()) {
            throw Cancelled();
        }
        // Every failure without a reply ends as `unreachable`, and the transport's failure kind is
        // not passed on.
        if (!mayRetry || attempt == 2) {
            throw VultrError::unreachable();
        }
        // With a retryDelay of 1 s, the waits are 1 s after the first failure and 2 s after the
        // second.
        co_await core->clock->sleep(core->retryDelay * (attempt + 1), token);
    }
}

template <typename Item>
QCoro::Task<QList<Item>> all(CorePtr core, QString path, QLatin1String member,
    std::function<std::optional<Item>(const QJsonValue&)> readItem, CancelToken token)
{
    // "plans?type=vc2" becomes "plans?type=vc2&per_page=500"; "os" becomes "os?per_page=500".
    const QString first = path + (path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'))
        + QStringLiteral("per_page=500");
    QList<Item> items;
    QString address = first;
    // A cursor that comes back would page for ever: a confused provider must not hang a build.
    QSet<QString> followed;
    while (true) {
        const QByteArray body = co_await send(core, "GET", address, std::nullopt, token);
        Page<Item> page = readPage<Item>(body, member, readItem);
        items.append(std::move(page.items));
        if (page.next.isEmpty()) {
            co_return items;
        }
        // Only cursors already followed are compared, so a repeated cursor fails on its second
        // appearance.
        if (followed.contains(page.next)) {
            throw VultrError::unexpectedReply();
        }
        followed.insert(page.next);
        // Each address is built from `first`, so cursors never pile up. The include set encodes
        // "-._~" as well, leaving only letters and digits as they are.
        address = first + QStringLiteral("&cursor=")
            + QString::fromLatin1(QUrl::toPercentEncoding(page.next, QByteArray(), "-._~"));
    }
}

// An item without a string "id" gives none, which fails its page in `readPage`.
std::optional<QString> readId(const QJsonValue& value)
{
    JsonReader reader(value);
    QString id = reader.string(QLatin1String("id"));
    return reader.ok() ? std::optional(id) : std::nullopt;
}

// The "id" inside the object member `member` of a reply.
QString innerId(const QByteArray& body, QLatin1String member)
{
    JsonReader reader(decodeObject(body));
    // A missing or mistyped member is recorded on the reader and caught by the test below.
    const QJsonObject inner = reader.objectMember(member);
    if (!reader.ok()) {
        throw VultrError::unexpectedReply();
    }
    const auto id = readId(inner);
    if (!id) {
        throw VultrError::unexpectedReply();
    }
    return *id;
}

struct OSImage
{
    qint64 id = 0;
    QString name;
};

struct StoredKey
{
    QString id;
    QString sshKey;
};

QCoro::Task<> checkKeyCall(CorePtr core, CancelToken token)
{
    // Any 2xx reply shows the key was accepted, and the body is ignored. A rejected key comes back
    // as the VultrError thrown by `send`.
    co_await send(core, "GET", QStringLiteral("account"), std::nullopt, token);
}

QCoro::Task<QList<VultrPlan>> plansCall(CorePtr core, CancelToken token)
{
    co_return co_await all<VultrPlan>(
        core, QStringLiteral("plans?type=vc2"), QLatin1String("plans"), &VultrPlan::fromJson, token);
}

QCoro::Task<qint64> ubuntuOSIDCall(CorePtr core, CancelToken token)
{
    const auto readImage = [](const QJsonValue& value) -> std::optional<OSImage> {
        JsonReader reader(value);
        OSImage image { reader.integer(QLatin1String("id")), reader.string(QLatin1String("name")) };
        return reader.ok() ? std::optional(image) : std::nullopt;
    };
    const QList<OSImage> images
        = co_await all<OSImage>(core, QStringLiteral("os"), QLatin1String("os"), readImage, token);
    for (const OSImage& image : images) {
        // The first image in the provider's order that matches wins. "Ubuntu 24.04 LTS x64"
        // matches; an "arm64" image does not.
        if (image.name.startsWith(QLatin1String("Ubuntu 24.04")) && image.name.contains(QLatin1String("x64"))) {
            co_return image.id;
        }
    }
    throw VultrError::other(QStringLiteral("Ubuntu 24.04 isn't offered"));
}

QCoro::Task<QStringList> availablePlansCall(CorePtr core, QString region, CancelToken token)
{
    const QByteArray body = co_await send(core, "GET",
        QStringLiteral("regions/") + segment(region) + QStringLiteral("/availability?type=vc2"), std::nullopt, token);
    JsonReader reader(decodeObject(body));
    const QJsonArray array = reader.array(QLatin1String("available_plans"));
    QStringList plans;
    for (const QJsonValue& value : array) {
        // A single non-string entry rejects the whole reply.
        if (!value.isString()) {
            throw VultrError::unexpectedReply();
        }
        plans.append(value.toString());
    }
    if (!reader.ok()) {
        throw VultrError::unexpectedReply();
    }
    co_return plans;
}

QCoro::Task<QString> ensureSSHKeyCall(CorePtr core, QString name, QString publicKey, CancelToken token)
{
    const auto readKey = [](const QJsonValue& value) -> std::optional<StoredKey> {
        JsonReader reader(value);
        StoredKey key { reader.string(QLatin1String("id")), reader.string(QLatin1String("ssh_key")) };
        return reader.ok() ? std::optional(key) : std::nullopt;
    };
    const QList<StoredKey> keys
        = co_await all<StoredKey>(core, QStringLiteral("ssh-keys"), QLatin1String("ssh_keys"), readKey, token);
    // Only the type and key fields are compared, so a stored key with a different comment still
    // counts as the same key.
    const QString wanted = Vultr::keyBody(publicKey);
    for (const StoredKey& key : keys) {
        if (Vultr::keyBody(key.sshKey) == wanted) {
            co_return key.id;
        }
    }
    QJsonObject body;
    body.insert(QLatin1String("name"), name);
    body.insert(QLatin1String("ssh_key"), publicKey);
    // Reached only when no stored key matches. As a POST, it is resent only if it never reached
    // the server.
    const QByteArray reply = co_await send(core, "POST", QStringLiteral("ssh-keys"), body, token);
    co_return innerId(reply, QLatin1String("ssh_key"));
}

QCoro::Task<QString> createInstanceCall(CorePtr core, NewInstance instance, CancelToken token)
{
    QJsonObject body;
    body.insert(QLatin1String("region"), instance.region);
    body.insert(QLatin1String("plan"), instance.plan);
    body.insert(QLatin1String("os_id"), instance.osID);
    body.insert(QLatin1String("label"), instance.label);
    body.insert(QLatin1String("hostname"), QStringLiteral("skerrow"));
    body.insert(QLatin1String("sshkey_id"), QJsonArray { instance.sshKeyID });
    // The script is sent as base64 of its UTF-8 bytes.
    body.insert(QLatin1String("user_data"), QString::fromLatin1(instance.userData.toUtf8().toBase64()));
    body.insert(QLatin1String("backups"), QStringLiteral("disabled"));
    body.insert(QLatin1String("enable_ipv6"), true);
    // An empty tag leaves out "tags" entirely.
    if (!instance.tag.isEmpty()) {
        body.insert(QLatin1String("tags"), QJsonArray { instance.tag });
    }
    const QByteArray reply = co_await send(core, "POST", QStringLiteral("instances"), body, token);
    co_return innerId(reply, QLatin1String("instance"));
}

QCoro::Task<VultrInstance> instanceCall(CorePtr core, QString id, CancelToken token)
{
    const QByteArray body = co_await send(core, "GET", QStringLiteral("instances/") + segment(id), std::nullopt, token);
    JsonReader reader(decodeObject(body));
    const QJsonObject inner = reader.objectMember(QLatin1String("instance"));
    // `fromJson` runs only when the "instance" member was read without error; either failure
    // becomes unexpectedReply.
    const auto instance = reader.ok() ? VultrInstance::fromJson(inner) : std::nullopt;
    if (!instance) {
        throw VultrError::unexpectedReply();
    }
    co_return *instance;
}

QCoro::Task<QStringList> instancesCall(CorePtr core, QString tag, CancelToken token)
{
    // "~" is encoded as well, and so are "&" and "=". A tag therefore cannot end the parameter or
    // add another one.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(tag, QByteArray(), "~"));
    co_return co_await all<QString>(
        core, QStringLiteral("instances?tag=") + encoded, QLatin1String("instances"), &readId, token);
}

QCoro::Task<> deleteInstanceCall(CorePtr core, QString id, CancelToken token)
{
    try {
        // A DELETE is resent after a failure with no reply. If the first send deleted the instance
        // but its reply was lost, the resend's not-found still ends as success here.
        co_await send(core, "DELETE", QStringLiteral("instances/") + segment(id), std::nullopt, token);
    } catch (const VultrError& error) {
        // Already gone counts as deleted.
        if (error.kind() != VultrError::Kind::notFound) {
            throw;
        }
    }
}

// Adds a final "/" to a base path without one, so relative paths resolve beneath it.
QUrl withFinalSlash(QUrl base)
{
    if (!base.path().endsWith(QLatin1Char('/'))) {
        base.setPath(base.path() + QLatin1Char('/'));
    }
    return base;
}

} // namespace

Vultr::Vultr(QString apiKey, QUrl base, std::shared_ptr<HTTPTransport> transport, Clock& clock,
    std::chrono::milliseconds retryDelay, std::chrono::milliseconds timeout)
    : m_core(std::make_shared<const Core>(
        Core { std::move(apiKey), withFinalSlash(std::move(base)), std::move(transport), &clock, retryDelay, timeout }))
{
}

QUrl Vultr::defaultBase(const BuildInfo& build)
{
    return withFinalSlash(build.providerApiBase);
}

QUrl Vultr::base() const
{
    return m_core->base;
}

QCoro::Task<> Vultr::checkKey(CancelToken token)
{
    // The coroutine holds its own copy of `m_core`, so the Core outlives this call even if the
    // Vultr object does not.
    return checkKeyCall(m_core, std::move(token));
}

QCoro::Task<QList<VultrPlan>> Vultr::plans(CancelToken token)
{
    return plansCall(m_core, std::move(token));
}

QCoro::Task<qint64> Vultr::ubuntuOSID(CancelToken token)
{
    return ubuntuOSIDCall(m_core, std::move(token));
}

QCoro::Task<QStringList> Vultr::availablePlans(QString region, CancelToken token)
{
    return availablePlansCall(m_core, std::move(region), std::move(token));
}

QCoro::Task<QString> Vultr::ensureSSHKey(QString name, QString publicKey, CancelToken token)
{
    return ensureSSHKeyCall(m_core, std::move(name), std::move(publicKey), std::move(token));
}

QCoro::Task<QString> Vultr::createInstance(NewInstance instance, CancelToken token)
{
    return createInstanceCall(m_core, std::move(instance), std::move(token));
}

QCoro::Task<VultrInstance> Vultr::instance(QString id, CancelToken token)
{
    return instanceCall(m_core, std::move(id), std::move(token));
}

QCoro::Task<QStringList> Vultr::instances(QString tag, CancelToken token)
{
    return instancesCall(m_core, std::move(tag), std::move(token));
}

QCoro::Task<> Vultr::deleteInstance(QString id, CancelToken token)
{
    return deleteInstanceCall(m_core, std::move(id), std::move(token));
}

std::optional<VultrPlan> Vultr::cheapestPlan(
    const QList<VultrPlan>& plans, const QString& region, const QStringList& available)
{
    std::optional<VultrPlan> best;
    for (const VultrPlan& plan : plans) {
        // A plan qualifies when it is offered in the region, listed as available there, has `ram`
        // of 1024 or more, and its id does not end in "-v6".
        const bool candidate = plan.locations.contains(region) && available.contains(plan.id) && plan.ram > 1023
            && !plan.id.endsWith(QLatin1String("-v6"));
        // The strict "<" keeps the earlier plan when two cost the same.
        if (candidate && (!best || plan.monthlyCost < best->monthlyCost)) {
            best = plan;
        }
    }
    // Returns none when no plan qualifies, including when `plans` is empty.
    return best;
}

QString Vultr::keyBody(const QString& publicKey)
{
    // "ssh-ed25519 KEY comment" gives "ssh-ed25519 KEY". Repeated spaces collapse, and input with
    // fewer than two fields is returned with what it has.
    return publicKey.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 2).join(QLatin1Char(' '));
}

QUrl Vultr::signupURL(const BuildInfo& build)
{
    return build.providerSignUpPage;
}

QUrl Vultr::apiSettingsURL(const BuildInfo& build)
{
    return build.providerApiSettingsPage;
}

QUrl Vultr::billingURL(const BuildInfo& build)
{
    return build.providerBillingPage;
}
