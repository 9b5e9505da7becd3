/*
 * Serves a fake of the tunnel helper's HTTP control interface on a loopback port. handleRequest()
 * records each request's path, query and Authorization header, emits requested(), then follows the
 * Reply scripted for that path: abort the socket, hold it for release(), send a fixed status and
 * body, or compute the answer from the in-memory outbounds, traffic totals and connection count.
 * Every path except the probe page needs the bearer secret. send() writes a raw HTTP/1.1 response
 * and leaves the socket open.
 */
#include "fakes/FakeControlAPI.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>

namespace {

// An outbound object with its type and a history holding one entry with the given delay.
QJsonObject member(const QString& type, int delay)
{
    QJsonObject outbound { { QStringLiteral("type"), type } };
    QJsonArray history;
    history.append(QJsonObject {
        { QStringLiteral("time"), QStringLiteral("2026-01-01T00:00:00Z") }, { QStringLiteral("delay"), delay } });
    outbound.insert(QStringLiteral("history"), history);
    return outbound;
}

// Any status not listed gets a generic reason phrase.
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

FakeControlAPI::Reply FakeControlAPI::Reply::withStatus(int status, QByteArray body)
{
    return { Kind::scripted, status, std::move(body), std::chrono::milliseconds(0) };
}

// Status and body are not used for a normal reply, whose answer answer() computes; only the delay
// matters.
FakeControlAPI::Reply FakeControlAPI::Reply::after(std::chrono::milliseconds delay)
{
    return { Kind::normal, 200, {}, delay };
}

FakeControlAPI::FakeControlAPI(QString secret, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_secret(std::move(secret))
{
    // The outbounds the helper's configuration makes: two protocols and the group over them.
    QJsonObject proxy = member(QStringLiteral("URLTest"), 42);
    // "now" names the member the group currently uses.
    proxy.insert(QStringLiteral("now"), QStringLiteral("reality"));
    proxy.insert(QStringLiteral("all"), QJsonArray { QStringLiteral("reality"), QStringLiteral("hysteria2") });
    m_proxies.insert(QStringLiteral("proxy"), proxy);
    m_proxies.insert(QStringLiteral("reality"), member(QStringLiteral("VLESS"), 42));
    m_proxies.insert(QStringLiteral("hysteria2"), member(QStringLiteral("Hysteria2"), 57));
    m_proxies.insert(QStringLiteral("direct"),
        QJsonObject {
            { QStringLiteral("type"), QStringLiteral("Direct") }, { QStringLiteral("history"), QJsonArray() } });
    // The default test results equal the delays already in each member's history.
    m_testResults = { { QStringLiteral("reality"), 42 }, { QStringLiteral("hysteria2"), 57 } };
    // Port 0 asks the system for a free port; base() and probePage() build their addresses from
    // it.
    m_port = listen(QHostAddress::LocalHost, 0);
}

FakeControlAPI::~FakeControlAPI() = default;

QUrl FakeControlAPI::base() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QUrl FakeControlAPI::probePage() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/generate_204").arg(m_port));
}

void FakeControlAPI::setTraffic(qint64 downloaded, qint64 uploaded)
{
    m_downloaded = downloaded;
    m_uploaded = uploaded;
}

void FakeControlAPI::setConnections(int open)
{
    m_connections = open;
}

void FakeControlAPI::setProxies(const QJsonObject& proxies)
{
    m_proxies = proxies;
}

void FakeControlAPI::setNow(const QString& member)
{
    // value() hands back a copy, so the edited group has to be inserted again.
    QJsonObject proxy = m_proxies.value(QStringLiteral("proxy")).toObject();
    proxy.insert(QStringLiteral("now"), member);
    m_proxies.insert(QStringLiteral("proxy"), proxy);
}

void FakeControlAPI::setTestResults(const QMap<QString, int>& delays)
{
    m_testResults = delays;
}

void FakeControlAPI::script(const QString& path, Reply reply)
{
    m_scripts.insert(path, std::move(reply));
}

int FakeControlAPI::count(const QString& path) const
{
    // Every recorded request counts, including rejected, aborted and held ones.
    return static_cast<int>(
        std::count_if(m_requests.begin(), m_requests.end(), [&path](const Request& r) { return r.path == path; }));
}

void FakeControlAPI::release()
{
    // The held list is taken first, so a request held while these replies go out waits for the
    // next release().
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held& reply : held) {
        // A socket closed while held is skipped through its QPointer.
        if (!reply.socket) {
            continue;
        }
        // The answer is computed now, so state set between holding and releasing shows in the
        // reply.
        const auto [status, body] = answer(reply.path, reply.query);
        send(reply.socket, status, body);
    }
}

bool FakeControlAPI::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    Request seen;
    seen.path = request.url().path();
    seen.query = request.url().query(QUrl::FullyEncoded);
    // If the header repeats, the last value wins.
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0) {
            seen.authorization = value;
        }
    }
    m_requests.append(seen);
    Q_EMIT requested();

    const bool probe = seen.path == QLatin1String("/generate_204");
    // An unscripted path gets a default-constructed Reply and, unless its kind is close, held or
    // scripted, is answered by answer().
    const Reply reply = m_scripts.value(seen.path);
    // Close and held are checked before the secret, so they apply even to requests without it.
    if (reply.kind == Reply::Kind::close) {
        socket->abort();
        return true;
    }
    if (reply.kind == Reply::Kind::held) {
        m_held.append({ QPointer<QTcpSocket>(socket), seen.path, seen.query });
        return true;
    }
    int status = 0;
    QByteArray body;
    // With secret "s" only the exact header "Bearer s" passes; a missing or different header gets
    // 401 even on a scripted path.
    if (!probe && seen.authorization != "Bearer " + m_secret.toUtf8()) {
        status = 401;
        body = R"({"message":"Unauthorized"})";
    } else if (reply.kind == Reply::Kind::scripted) {
        status = reply.status;
        body = reply.body;
    } else {
        std::tie(status, body) = answer(seen.path, seen.query);
    }
    // The delay holds back any answer, a 401 included; the QPointer skips the send when the socket
    // is gone by then.
    if (reply.delay.count() > 0) {
        QTimer::singleShot(reply.delay, this, [this, target = QPointer<QTcpSocket>(socket), status, body] {
            if (target) {
                send(target, status, body);
            }
        });
    } else {
        send(socket, status, body);
    }
    return true;
}

void FakeControlAPI::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    send(socket, 404, R"({"message":"not found"})");
}

std::pair<int, QByteArray> FakeControlAPI::answer(const QString& path, const QString& query)
{
    // The probe page answers 204 with no body.
    if (path == QLatin1String("/generate_204")) {
        return { 204, {} };
    }
    if (path == QLatin1String("/connections")) {
        QJsonArray open;
        for (int i = 0; i < m_connections; ++i) {
            // Each open connection gets its index as id and runs through the reality member of the
            // group.
            open.append(QJsonObject { { QStringLiteral("id"), QString::number(i) },
                { QStringLiteral("chains"), QJsonArray { QStringLiteral("reality"), QStringLiteral("proxy") } } });
        }
        const QJsonObject body { { QStringLiteral("downloadTotal"), m_downloaded },
            { QStringLiteral("uploadTotal"), m_uploaded }, { QStringLiteral("connections"), open },
            { QStringLiteral("memory"), 1024 } };
        return { 200, QJsonDocument(body).toJson(QJsonDocument::Compact) };
    }
    if (path == QLatin1String("/proxies")) {
        return { 200, QJsonDocument(QJsonObject { { QStringLiteral("proxies"), m_proxies } }).toJson() };
    }
    if (path.startsWith(QLatin1String("/proxies/"))) {
        // For "/proxies/reality" the name is "reality"; an unknown name gets 404.
        const QString name = path.mid(QStringLiteral("/proxies/").size());
        if (!m_proxies.contains(name)) {
            return { 404, R"({"message":"Resource not found"})" };
        }
        return { 200, QJsonDocument(m_proxies.value(name).toObject()).toJson() };
    }
    if (path == QLatin1String("/group/proxy/delay")) {
        // The query, such as a timeout or test address, does not change the result.
        Q_UNUSED(query);
        // Every member is tested; its history gains the result, and the group moves to the fastest.
        QJsonObject results;
        QString fastest;
        int best = 0;
        // QMap walks members in key order, and a strict less-than keeps the first on a tie. With
        // the defaults, reality at 42 beats hysteria2 at 57. A result of zero or less still adds a
        // history entry but is left out of the reply and cannot be fastest; a key missing from the
        // outbounds becomes a new entry holding only that history.
        for (auto result = m_testResults.begin(); result != m_testResults.end(); ++result) {
            QJsonObject outbound = m_proxies.value(result.key()).toObject();
            QJsonArray history = outbound.value(QStringLiteral("history")).toArray();
            history.append(QJsonObject { { QStringLiteral("time"), QStringLiteral("2026-01-01T00:01:00Z") },
                { QStringLiteral("delay"), result.value() } });
            outbound.insert(QStringLiteral("history"), history);
            m_proxies.insert(result.key(), outbound);
            if (result.value() > 0) {
                results.insert(result.key(), result.value());
                if (best == 0 || result.value() < best) {
                    best = result.value();
                    fastest = result.key();
                }
            }
        }
        // If no member answered, the group keeps its current member.
        if (!fastest.isEmpty()) {
            setNow(fastest);
        }
        return { 200, QJsonDocument(results).toJson(QJsonDocument::Compact) };
    }
    return { 404, R"({"message":"Resource not found"})" };
}

void FakeControlAPI::send(QTcpSocket* socket, int status, const QByteArray& body)
{
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    // A 204 carries neither content headers nor a body; every other status sends JSON with its
    // exact length.
    if (status != 204) {
        reply += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    reply += "\r\n";
    if (status != 204) {
        reply += body;
    }
    socket->write(reply);
}
