/*
 * Imitates the provider's v2 REST API over hand-written HTTP/1.1 on a loopback port. Bytes from
 * each socket collect in m_pending until a full head and body have arrived. readFrom() parses them
 * into a Request; handle() logs it and emits requestReceived; answer() picks a reply; and
 * deliver() writes it, possibly late, cut short or never. Replies come first from per-route
 * queues, then per-route defaults, and otherwise from the in-memory account (plans, OS images,
 * availability, SSH keys, instances), whose lists are paged with cursors.
 */
#include "fakes/FakeVultr.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTimer>

namespace {

const QString apiRoot = QStringLiteral("/v2/");
const QString cursorPrefix = QStringLiteral("next=");
// A cursor holds characters that must be percent-encoded to survive a query ("=", "+", "/").
const QString cursorSuffix = QStringLiteral("+/");

// For example, offset 20 becomes "next=20+/".
QString cursorFor(int offset)
{
    return cursorPrefix + QString::number(offset) + cursorSuffix;
}

// The offset a cursor stands for; -1 for a cursor this server never gave.
int offsetOf(const QString& cursor)
{
    // Only the exact prefix-number-suffix shape is accepted. "next=20+/" gives 20, while
    // "next=abc+/" fails toInt and gives -1.
    if (!cursor.startsWith(cursorPrefix) || !cursor.endsWith(cursorSuffix)) {
        return -1;
    }
    bool ok = false;
    // This cuts out what lies between prefix and suffix: for "next=20+/" (9 characters), it takes
    // 9 - 5 - 2 = 2 characters from index 5, giving "20".
    const int offset
        = cursor.mid(cursorPrefix.size(), cursor.size() - cursorPrefix.size() - cursorSuffix.size()).toInt(&ok);
    return ok ? offset : -1;
}

} // namespace

// Header names match case-insensitively, and the first match wins. An absent header gives an empty
// array.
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

// A body that is not a JSON object yields an empty object, so handlers read missing fields as
// undefined values.
QJsonObject FakeVultr::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// The body is compact JSON; the content type comes from the Reply's own default.
FakeVultr::Reply FakeVultr::Reply::json(const QJsonObject& object, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

// The error body is shaped like {"error": text, "status": status}, with the same status on the
// HTTP line.
FakeVultr::Reply FakeVultr::Reply::error(int status, const QString& text)
{
    return json(QJsonObject { { QStringLiteral("error"), text }, { QStringLiteral("status"), status } }, status);
}

FakeVultr::Reply FakeVultr::Reply::raw(int status, QByteArray body, QByteArray contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

// The reply has an empty body and only the Location header, in encoded form.
FakeVultr::Reply FakeVultr::Reply::redirect(int status, const QUrl& location)
{
    Reply reply = raw(status, QByteArray());
    reply.headers.append({ QByteArrayLiteral("Location"), location.toEncoded() });
    return reply;
}

FakeVultr::Reply FakeVultr::Reply::silent()
{
    Reply reply;
    reply.kind = Kind::silent;
    return reply;
}

// The body stops partway through a JSON object, and deliver() announces a longer Content-Length
// before closing, so the client sees a truncated transfer.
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

// This returns a delayed copy, so a scripted reply can be chained, for example Reply::error(500,
// text).after(100ms).
FakeVultr::Reply FakeVultr::Reply::after(std::chrono::milliseconds wait) const
{
    Reply reply = *this;
    reply.delay = wait;
    return reply;
}

FakeVultr::FakeVultr(QObject* parent)
    : QObject(parent)
{
    // Port 0 lets the system pick a free port, and m_port records it for base() and origin().
    m_server.listen(QHostAddress::LocalHost, 0);
    m_port = m_server.serverPort();
    Q_ASSERT(m_port != 0);
    // Each accepted socket gets an empty buffer entry. It is deleted once the peer disconnects,
    // and its entry is dropped when the object is destroyed, so m_pending never outlives a socket.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            m_pending.insert(socket, QByteArray());
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QObject::destroyed, this, [this, socket] { m_pending.remove(socket); });
        }
    });
}

FakeVultr::~FakeVultr()
{
    // The connections go first, while the bookkeeping they report to still exists.
    m_server.close();
    // Accepted sockets are children of the server, so this finds every connection still alive,
    // including held ones.
    const auto sockets = m_server.findChildren<QTcpSocket*>();
    for (QTcpSocket* socket : sockets) {
        // Severing this object's connections first keeps the destroyed and readyRead handlers from
        // running during the delete.
        QObject::disconnect(socket, nullptr, this, nullptr);
        delete socket;
    }
}

QUrl FakeVultr::base() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v2/").arg(m_port));
}

QUrl FakeVultr::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

// The port was free a moment ago and nothing listens on it now, so requests to this base should
// meet a refused connection.
QUrl FakeVultr::closedPortBase()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v2/").arg(port));
}

// Relative paths gain the "/v2/" root, so "plans" and "/v2/plans" script the same route, for
// example "GET /v2/plans". Paths starting with a slash are kept as given.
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

// Only id, RAM, monthly cost and locations vary; the other plan fields are fixed.
QJsonObject FakeVultr::plan(const QString& id, int ram, double monthlyCost, const QStringList& locations)
{
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("vcpu_count"), 1 },
        { QStringLiteral("ram"), ram },
        { QStringLiteral("disk"), 25 },
        { QStringLiteral("bandwidth"), 1024 },
        { QStringLiteral("monthly_cost"), monthlyCost },
        { QStringLiteral("type"), QStringLiteral("vc2") },
        { QStringLiteral("locations"), QJsonArray::fromStringList(locations) },
    };
}

// An empty object means no instance has this id; accountReply() relies on that to answer 404.
QJsonObject FakeVultr::instance(const QString& id) const
{
    for (const QJsonValue& value : instances) {
        if (value.toObject().value(QLatin1String("id")).toString() == id) {
            return value.toObject();
        }
    }
    return {};
}

// QJsonArray hands out copies, so the merged object must be written back with replace(). Only the
// first match changes, and an unknown id changes nothing.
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

// The path is normalised exactly as in key(), so "instances" matches requests sent to
// "/v2/instances".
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

// Held sockets that were deleted read as null through QPointer, and disconnected ones are skipped,
// so only connections still open are counted.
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

void FakeVultr::readFrom(QTcpSocket* socket)
{
    // Bytes accumulate across readyRead calls until a whole request is present.
    QByteArray& buffer = m_pending[socket];
    buffer += socket->readAll();
    // One request at a time: the client sends the next only after the reply to this one.
    while (true) {
        // No blank line yet means the head is incomplete, so the method waits for more bytes.
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        // The request line and headers are split on LF only; trimmed() then strips the trailing CR
        // of each line.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        // A request line that is not exactly method, target and version aborts the connection.
        if (requestLine.size() != 3) {
            socket->abort();
            return;
        }
        Request request;
        request.method = requestLine[0];
        const QByteArray target = requestLine[1];
        // The query is split off raw, keeping its percent-encoding in rawQuery, while QUrlQuery
        // parses it for lookups.
        const qsizetype question = target.indexOf('?');
        request.path = QString::fromLatin1(question < 0 ? target : target.left(question));
        request.rawQuery = question < 0 ? QString() : QString::fromLatin1(target.mid(question + 1));
        request.query = QUrlQuery(request.rawQuery);
        if (request.path.startsWith(apiRoot)) {
            request.route = request.path.mid(apiRoot.size());
        }
        // Header lines without a colon, or with nothing before it, are skipped. A missing
        // Content-Length means an empty body.
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({ name, value });
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                length = value.toLongLong();
            }
        }
        // Example: the head ends at 100 and Content-Length is 20, so 124 bytes must be buffered
        // before the request is handled.
        if (buffer.size() < headEnd + 4 + length) {
            return;
        }
        request.body = buffer.mid(headEnd + 4, length);
        // The consumed request is removed, so any bytes of a following request stay at the front
        // of the buffer.
        buffer.remove(0, headEnd + 4 + length);
        handle(std::move(request), socket);
        // Handling can remove this socket's entry; `buffer` would then refer to freed storage, so
        // the loop stops.
        if (!m_pending.contains(socket)) {
            return;
        }
    }
}

void FakeVultr::handle(Request request, QTcpSocket* socket)
{
    m_requests.append(request);
    Q_EMIT requestReceived(request);
    deliver(socket, answer(request));
}

FakeVultr::Reply FakeVultr::answer(const Request& request)
{
    // request.path already carries the "/v2/" root, so this matches the keys built by key().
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
    // Paths outside the API root are answered 404 before the token is checked.
    if (request.route.isEmpty() && !request.path.startsWith(apiRoot)) {
        return Reply::error(404, QStringLiteral("Not found"));
    }
    // An empty accepted key turns the token check off; otherwise the header must equal "Bearer "
    // plus the key, byte for byte.
    if (!m_acceptedKey.isEmpty() && request.header("Authorization") != "Bearer " + m_acceptedKey.toUtf8()) {
        return Reply::error(401, QStringLiteral("Invalid API token."));
    }
    const QString route = request.route;
    const QStringList parts = route.split(QLatin1Char('/'));
    const QByteArray& method = request.method;

    if (method == "GET" && route == QLatin1String("account")) {
        return Reply::json({ { QStringLiteral("account"),
            QJsonObject { { QStringLiteral("name"), QStringLiteral("Test Account") },
                { QStringLiteral("email"), QStringLiteral("test@example.invalid") }, { QStringLiteral("balance"), 0 },
                { QStringLiteral("pending_charges"), 0 } } } });
    }
    if (method == "GET" && route == QLatin1String("plans")) {
        return page(request, plans, QStringLiteral("plans"));
    }
    if (method == "GET" && route == QLatin1String("os")) {
        return page(request, osImages, QStringLiteral("os"));
    }
    // The region segment is percent-decoded. A region with no availability entry lists no plans.
    if (method == "GET" && parts.size() == 3 && parts[0] == QLatin1String("regions")
        && parts[2] == QLatin1String("availability")) {
        const QString region = QUrl::fromPercentEncoding(parts[1].toUtf8());
        return Reply::json(
            { { QStringLiteral("available_plans"), QJsonArray::fromStringList(availability.value(region)) } });
    }
    if (route == QLatin1String("ssh-keys")) {
        if (method == "GET") {
            return page(request, sshKeys, QStringLiteral("ssh_keys"));
        }
        if (method == "POST") {
            const QJsonObject body = request.json();
            // Keys and instances share one counter, so their numeric suffixes never repeat across
            // the two.
            QJsonObject key {
                { QStringLiteral("id"), QStringLiteral("key-%1").arg(m_nextId++) },
                { QStringLiteral("date_created"), QStringLiteral("2026-01-01T00:00:00+00:00") },
                { QStringLiteral("name"), body.value(QLatin1String("name")) },
                { QStringLiteral("ssh_key"), body.value(QLatin1String("ssh_key")) },
            };
            sshKeys.append(key);
            return Reply::json({ { QStringLiteral("ssh_key"), key } }, 201);
        }
    }
    if (route == QLatin1String("instances")) {
        if (method == "GET") {
            // An empty tag lists every instance; otherwise only instances whose tags array holds
            // the tag, exactly, are listed and then paged.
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
            // user_data is dropped before storing, so later GETs never echo it. The fields set
            // below overwrite any the client sent.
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
            return Reply::json({ { QStringLiteral("instance"), created } }, 202);
        }
    }
    // "instances/{id}" routes reach here. An id that matches nothing answers 404 before the method
    // is checked, and other methods on a known id fall through to the final 404.
    if (parts.size() == 2 && parts[0] == QLatin1String("instances")) {
        const QString id = QUrl::fromPercentEncoding(parts[1].toUtf8());
        const QJsonObject found = instance(id);
        if (found.isEmpty()) {
            return Reply::error(404, QStringLiteral("Invalid instance-id."));
        }
        if (method == "GET") {
            return Reply::json({ { QStringLiteral("instance"), found } });
        }
        // Only the first instance with this id is removed; the reply is 204 with no body.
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
    // per_page defaults to 100. A value that does not parse becomes 0, and the clamp below raises
    // it to 1.
    int perPage = 100;
    if (const QString asked = request.queryValue(QStringLiteral("per_page")); !asked.isEmpty()) {
        perPage = asked.toInt();
    }
    // For example, per_page 100 with m_pageSize 2 gives pages of 2.
    const int size = std::max(1, std::min(perPage, m_pageSize));
    int offset = 0;
    // A present but unrecognised cursor fails with 400. A cursor pointing past the end yields an
    // empty page with no next link.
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
    // With 5 items and size 2: no cursor gives items 0–1 and next "next=2+/"; cursor "next=4+/"
    // gives item 4, no next, and prev "next=2+/".
    const bool more = offset + size < items.size();
    const QJsonObject links { { QStringLiteral("next"), more ? cursorFor(offset + size) : QString() },
        { QStringLiteral("prev"), offset > 0 ? cursorFor(std::max(0, offset - size)) : QString() } };
    const QJsonObject meta { { QStringLiteral("total"), items.size() }, { QStringLiteral("links"), links } };
    return Reply::json({ { member, slice }, { QStringLiteral("meta"), meta } });
}

void FakeVultr::deliver(QTcpSocket* socket, const Reply& reply)
{
    // A silent reply never writes anything. The socket is remembered for heldConnections(), and
    // heldConnectionClosed fires once when the client hangs up.
    if (reply.kind == Reply::Kind::silent) {
        m_held.append(QPointer<QTcpSocket>(socket));
        connect(socket, &QTcpSocket::disconnected, this, &FakeVultr::heldConnectionClosed, Qt::SingleShotConnection);
        return;
    }
    QPointer<QTcpSocket> target(socket);
    // The lambda captures a QPointer, so a socket deleted while a delayed write waits is skipped
    // instead of used.
    const auto write = [target, reply] {
        if (!target) {
            return;
        }
        if (reply.kind == Reply::Kind::closeAtOnce) {
            target->disconnectFromHost();
            return;
        }
        // The reason phrase is always "Reply"; only the status code carries meaning.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Reply\r\n";
        out += "Connection: keep-alive\r\n";
        if (reply.kind == Reply::Kind::closeMidReply) {
            out += "Content-Type: " + reply.contentType + "\r\n";
            // The announced length exceeds the bytes sent by 1000, so closing now leaves the body
            // visibly incomplete.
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
        // 204 and 304 replies carry no Content-Type, no Content-Length and no body.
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
        // The socket is the timer's context, so the delayed write is dropped if the socket is
        // destroyed first.
        QTimer::singleShot(reply.delay, socket, write);
    } else {
        write();
    }
}
