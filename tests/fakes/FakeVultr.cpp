#include "fakes/FakeVultr.h"

#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTimer>

namespace {

const QString apiRoot = QStringLiteral("/v2/");
const QString cursorPrefix = QStringLiteral("next=");
// A cursor holds characters that must be percent-encoded to survive a query ("=", "+", "/").
const QString cursorSuffix = QStringLiteral("+/");

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    default:
        break;
    }
    return "OTHER";
}

QString cursorFor(int offset)
{
    return cursorPrefix + QString::number(offset) + cursorSuffix;
}

// The offset a cursor stands for; -1 for a cursor this server never gave.
int offsetOf(const QString& cursor)
{
    if (!cursor.startsWith(cursorPrefix) || !cursor.endsWith(cursorSuffix)) {
        return -1;
    }
    bool ok = false;
    const int offset = cursor.mid(cursorPrefix.size(), cursor.size() - cursorPrefix.size() - cursorSuffix.size()).toInt(&ok);
    return ok ? offset : -1;
}

} // namespace

QByteArray FakeVultr::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

QString FakeVultr::Request::queryValue(const QString& key) const
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QJsonObject FakeVultr::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeVultr::Reply FakeVultr::Reply::json(const QJsonObject& object, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

FakeVultr::Reply FakeVultr::Reply::error(int status, const QString& text)
{
    return json(QJsonObject{{QStringLiteral("error"), text}, {QStringLiteral("status"), status}}, status);
}

FakeVultr::Reply FakeVultr::Reply::raw(int status, QByteArray body, QByteArray contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

FakeVultr::Reply FakeVultr::Reply::redirect(int status, const QUrl& location)
{
    Reply reply = raw(status, QByteArray());
    reply.headers.append({QByteArrayLiteral("Location"), location.toEncoded()});
    return reply;
}

FakeVultr::Reply FakeVultr::Reply::silent()
{
    Reply reply;
    reply.kind = Kind::silent;
    return reply;
}

FakeVultr::Reply FakeVultr::Reply::closeMidReply()
{
    Reply reply;
    reply.kind = Kind::closeMidReply;
    reply.body = "{\"plans\": [{\"id\": \"vc2-1c-1gb\",";
    return reply;
}

FakeVultr::Reply FakeVultr::Reply::closeAtOnce()
{
    Reply reply;
    reply.kind = Kind::closeAtOnce;
    return reply;
}

FakeVultr::Reply FakeVultr::Reply::after(std::chrono::milliseconds wait) const
{
    Reply reply = *this;
    reply.delay = wait;
    return reply;
}

FakeVultr::FakeVultr(QObject* parent)
    : QAbstractHttpServer(parent)
{
    m_port = listen(QHostAddress::LocalHost, 0);
    Q_ASSERT(m_port != 0);
}

FakeVultr::~FakeVultr() = default;

QUrl FakeVultr::base() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v2/").arg(m_port));
}

QUrl FakeVultr::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

QUrl FakeVultr::closedPortBase()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v2/").arg(port));
}

QString FakeVultr::key(const QByteArray& method, const QString& path)
{
    const QString full = path.startsWith(QLatin1Char('/')) ? path : apiRoot + path;
    return QString::fromLatin1(method) + QLatin1Char(' ') + full;
}

void FakeVultr::enqueue(const QByteArray& method, const QString& path, const Reply& reply)
{
    m_queues[key(method, path)].push_back(reply);
}

void FakeVultr::setDefault(const QByteArray& method, const QString& path, const Reply& reply)
{
    m_defaults.insert(key(method, path), reply);
}

void FakeVultr::clearScripts()
{
    m_queues.clear();
    m_defaults.clear();
}

QJsonObject FakeVultr::plan(const QString& id, int ram, double monthlyCost, const QStringList& locations)
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("vcpu_count"), 1},
        {QStringLiteral("ram"), ram},
        {QStringLiteral("disk"), 25},
        {QStringLiteral("bandwidth"), 1024},
        {QStringLiteral("monthly_cost"), monthlyCost},
        {QStringLiteral("type"), QStringLiteral("vc2")},
        {QStringLiteral("locations"), QJsonArray::fromStringList(locations)},
    };
}

QJsonObject FakeVultr::instance(const QString& id) const
{
    for (const QJsonValue& value : instances) {
        if (value.toObject().value(QLatin1String("id")).toString() == id) {
            return value.toObject();
        }
    }
    return {};
}

void FakeVultr::updateInstance(const QString& id, const QJsonObject& fields)
{
    for (qsizetype i = 0; i < instances.size(); ++i) {
        QJsonObject object = instances.at(i).toObject();
        if (object.value(QLatin1String("id")).toString() == id) {
            for (auto it = fields.begin(); it != fields.end(); ++it) {
                object.insert(it.key(), it.value());
            }
            instances.replace(i, object);
            return;
        }
    }
}

QList<FakeVultr::Request> FakeVultr::requests(const QByteArray& method, const QString& path) const
{
    const QString full = path.startsWith(QLatin1Char('/')) ? path : apiRoot + path;
    QList<Request> matching;
    for (const Request& request : m_requests) {
        if (request.method == method && request.path == full) {
            matching.append(request);
        }
    }
    return matching;
}

int FakeVultr::heldConnections() const
{
    int open = 0;
    for (const auto& socket : m_held) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            ++open;
        }
    }
    return open;
}

bool FakeVultr::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    Request recorded;
    recorded.method = methodName(request.method());
    recorded.path = request.url().path(QUrl::FullyEncoded);
    if (recorded.path.startsWith(apiRoot)) {
        recorded.route = recorded.path.mid(apiRoot.size());
    }
    recorded.query = request.query();
    recorded.rawQuery = request.url().query(QUrl::FullyEncoded);
    recorded.headers = request.headers();
    recorded.body = request.body();
    m_requests.append(recorded);
    Q_EMIT requestReceived(recorded);
    deliver(socket, answer(recorded));
    return true;
}

void FakeVultr::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    deliver(socket, Reply::error(404, QStringLiteral("Not found")));
}

FakeVultr::Reply FakeVultr::answer(const Request& request)
{
    const QString scriptKey = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    if (auto queue = m_queues.find(scriptKey); queue != m_queues.end() && !queue->empty()) {
        Reply reply = queue->front();
        queue->pop_front();
        return reply;
    }
    if (auto fallback = m_defaults.find(scriptKey); fallback != m_defaults.end()) {
        return *fallback;
    }
    return accountReply(request);
}

FakeVultr::Reply FakeVultr::accountReply(const Request& request)
{
    if (request.route.isEmpty() && !request.path.startsWith(apiRoot)) {
        return Reply::error(404, QStringLiteral("Not found"));
    }
    if (!m_acceptedKey.isEmpty() && request.header("Authorization") != "Bearer " + m_acceptedKey.toUtf8()) {
        return Reply::error(401, QStringLiteral("Invalid API token."));
    }
    const QString route = request.route;
    const QStringList parts = route.split(QLatin1Char('/'));
    const QByteArray& method = request.method;

    if (method == "GET" && route == QLatin1String("account")) {
        return Reply::json({{QStringLiteral("account"),
                             QJsonObject{{QStringLiteral("name"), QStringLiteral("Test Account")},
                                         {QStringLiteral("email"), QStringLiteral("test@example.invalid")},
                                         {QStringLiteral("balance"), 0},
                                         {QStringLiteral("pending_charges"), 0}}}});
    }
    if (method == "GET" && route == QLatin1String("plans")) {
        return page(request, plans, QStringLiteral("plans"));
    }
    if (method == "GET" && route == QLatin1String("os")) {
        return page(request, osImages, QStringLiteral("os"));
    }
    if (method == "GET" && parts.size() == 3 && parts[0] == QLatin1String("regions")
        && parts[2] == QLatin1String("availability")) {
        const QString region = QUrl::fromPercentEncoding(parts[1].toUtf8());
        return Reply::json({{QStringLiteral("available_plans"), QJsonArray::fromStringList(availability.value(region))}});
    }
    if (route == QLatin1String("ssh-keys")) {
        if (method == "GET") {
            return page(request, sshKeys, QStringLiteral("ssh_keys"));
        }
        if (method == "POST") {
            const QJsonObject body = request.json();
            QJsonObject key{
                {QStringLiteral("id"), QStringLiteral("key-%1").arg(m_nextId++)},
                {QStringLiteral("date_created"), QStringLiteral("2026-01-01T00:00:00+00:00")},
                {QStringLiteral("name"), body.value(QLatin1String("name"))},
                {QStringLiteral("ssh_key"), body.value(QLatin1String("ssh_key"))},
            };
            sshKeys.append(key);
            return Reply::json({{QStringLiteral("ssh_key"), key}}, 201);
        }
    }
    if (route == QLatin1String("instances")) {
        if (method == "GET") {
            const QString tag = request.queryValue(QStringLiteral("tag"));
            QJsonArray listed;
            for (const QJsonValue& value : std::as_const(instances)) {
                if (tag.isEmpty() || value.toObject().value(QLatin1String("tags")).toArray().contains(tag)) {
                    listed.append(value);
                }
            }
            return page(request, listed, QStringLiteral("instances"));
        }
        if (method == "POST") {
            QJsonObject created = request.json();
            created.remove(QLatin1String("user_data"));
            created.insert(QStringLiteral("id"), QStringLiteral("inst-%1").arg(m_nextId++));
            created.insert(QStringLiteral("status"), QStringLiteral("pending"));
            created.insert(QStringLiteral("server_status"), QStringLiteral("none"));
            created.insert(QStringLiteral("power_status"), QStringLiteral("running"));
            created.insert(QStringLiteral("main_ip"), QStringLiteral("0.0.0.0"));
            created.insert(QStringLiteral("v6_main_ip"), QString());
            if (!created.contains(QLatin1String("tags"))) {
                created.insert(QStringLiteral("tags"), QJsonArray());
            }
            instances.append(created);
            return Reply::json({{QStringLiteral("instance"), created}}, 202);
        }
    }
    if (parts.size() == 2 && parts[0] == QLatin1String("instances")) {
        const QString id = QUrl::fromPercentEncoding(parts[1].toUtf8());
        const QJsonObject found = instance(id);
        if (found.isEmpty()) {
            return Reply::error(404, QStringLiteral("Invalid instance-id."));
        }
        if (method == "GET") {
            return Reply::json({{QStringLiteral("instance"), found}});
        }
        if (method == "DELETE") {
            for (qsizetype i = 0; i < instances.size(); ++i) {
                if (instances.at(i).toObject().value(QLatin1String("id")).toString() == id) {
                    instances.removeAt(i);
                    break;
                }
            }
            return Reply::raw(204, QByteArray());
        }
    }
    return Reply::error(404, QStringLiteral("Not found"));
}

FakeVultr::Reply FakeVultr::page(const Request& request, const QJsonArray& items, const QString& member)
{
    int perPage = 100;
    if (const QString asked = request.queryValue(QStringLiteral("per_page")); !asked.isEmpty()) {
        perPage = asked.toInt();
    }
    const int size = std::max(1, std::min(perPage, m_pageSize));
    int offset = 0;
    if (request.query.hasQueryItem(QStringLiteral("cursor"))) {
        offset = offsetOf(request.queryValue(QStringLiteral("cursor")));
        if (offset < 0) {
            return Reply::error(400, QStringLiteral("Invalid cursor."));
        }
    }
    QJsonArray slice;
    for (int i = offset; i < items.size() && i < offset + size; ++i) {
        slice.append(items.at(i));
    }
    const bool more = offset + size < items.size();
    const QJsonObject links{{QStringLiteral("next"), more ? cursorFor(offset + size) : QString()},
                            {QStringLiteral("prev"), offset > 0 ? cursorFor(std::max(0, offset - size)) : QString()}};
    const QJsonObject meta{{QStringLiteral("total"), items.size()}, {QStringLiteral("links"), links}};
    return Reply::json({{member, slice}, {QStringLiteral("meta"), meta}});
}

void FakeVultr::deliver(QTcpSocket* socket, const Reply& reply)
{
    if (reply.kind == Reply::Kind::silent) {
        m_held.append(QPointer<QTcpSocket>(socket));
        connect(socket, &QTcpSocket::disconnected, this, &FakeVultr::heldConnectionClosed,
                Qt::SingleShotConnection);
        return;
    }
    QPointer<QTcpSocket> target(socket);
    const auto write = [target, reply] {
        if (!target) {
            return;
        }
        if (reply.kind == Reply::Kind::closeAtOnce) {
            target->disconnectFromHost();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Reply\r\n";
        if (reply.kind == Reply::Kind::closeMidReply) {
            out += "Content-Type: " + reply.contentType + "\r\n";
            out += "Content-Length: " + QByteArray::number(reply.body.size() + 1000) + "\r\n\r\n";
            out += reply.body;
            target->write(out);
            target->flush();
            target->disconnectFromHost();
            return;
        }
        for (const auto& [name, value] : reply.headers) {
            out += name + ": " + value + "\r\n";
        }
        if (reply.status != 204 && reply.status != 304) {
            out += "Content-Type: " + reply.contentType + "\r\n";
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        }
        out += "\r\n";
        if (reply.status != 204 && reply.status != 304) {
            out += reply.body;
        }
        target->write(out);
    };
    if (reply.delay.count() > 0) {
        QTimer::singleShot(reply.delay, socket, write);
    } else {
        write();
    }
}
