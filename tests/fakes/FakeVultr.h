#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <deque>

// A stand-in for the provider's REST API v2 on loopback (an ephemeral port on 127.0.0.1).
// It speaks plain HTTP/1.1 over its own socket handling, so that it can also misbehave on
// purpose (stay silent, cut a reply short) and so that each request the client sends is seen
// exactly once.
//
// It keeps a small account (plans, images, availability, SSH keys, instances) and answers the
// routes the client uses in the provider's shapes, paging its lists with opaque cursors that
// need percent-encoding. Every request is recorded. A test can script the replies of a route:
// any status and body, a delay, a connection accepted and never answered, or one closed half
// way through the reply; closedPortBase() gives an address where nothing listens.
//
//     FakeVultr fake;
//     fake.enqueue("GET", "account", FakeVultr::Reply::error(401, "Invalid API token."));
//     Vultr client(FakeVultr::apiKey, fake.base(), transport, clock);
class FakeVultr : public QObject
{
    Q_OBJECT
public:
    static inline const QString apiKey = QStringLiteral("test-api-key");

    struct Request
    {
        QByteArray method;
        // The path as sent, percent-encoding kept ("/v2/instances/a%2Fb").
        QString path;
        // The path below the API root ("instances/a%2Fb"); empty outside it.
        QString route;
        QUrlQuery query;
        // The query as sent, percent-encoding kept.
        QString rawQuery;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        [[nodiscard]] QByteArray header(const QByteArray& name) const;
        // A query item, fully decoded.
        [[nodiscard]] QString queryValue(const QString& key) const;
        // The body as a JSON object (empty when it is not one).
        [[nodiscard]] QJsonObject json() const;
    };

    struct Reply
    {
        enum class Kind {
            respond,
            // The connection is accepted and the request read, but nothing is ever sent back.
            silent,
            // The status line and headers promise a body that is cut off when the connection closes.
            closeMidReply,
            // The connection is closed without a byte of reply.
            closeAtOnce,
        };

        Kind kind = Kind::respond;
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        std::chrono::milliseconds delay { 0 };

        static Reply json(const QJsonObject& object, int status = 200);
        // {"error": text, "status": status}, the provider's error shape.
        static Reply error(int status, const QString& text);
        static Reply raw(int status, QByteArray body, QByteArray contentType = "text/plain");
        // A redirect to `location`.
        static Reply redirect(int status, const QUrl& location);
        static Reply silent();
        static Reply closeMidReply();
        static Reply closeAtOnce();
        // The same reply, sent after `delay`.
        [[nodiscard]] Reply after(std::chrono::milliseconds delay) const;
    };

    explicit FakeVultr(QObject* parent = nullptr);
    ~FakeVultr() override;

    // The API root, "http://127.0.0.1:<port>/v2/".
    [[nodiscard]] QUrl base() const;
    // The server's origin, "http://127.0.0.1:<port>/".
    [[nodiscard]] QUrl origin() const;
    // An API root on a loopback port where nothing listens.
    static QUrl closedPortBase();

    // Replies for `method` and `path` (below the API root, without query; a path beginning with
    // "/" is taken from the origin), used in order before the account answers.
    void enqueue(const QByteArray& method, const QString& path, const Reply& reply);
    // A reply for every such request once its queue is empty.
    void setDefault(const QByteArray& method, const QString& path, const Reply& reply);
    void clearScripts();

    // --- the account ---
    // Requests without "Bearer <key>" get 401 "Invalid API token.". Empty: any key is accepted.
    void setAcceptedKey(const QString& key) { m_acceptedKey = key; }
    // Lists are cut into pages of this many items (at most the requested per_page).
    void setPageSize(int size) { m_pageSize = size; }
    QJsonArray plans;
    QJsonArray osImages;
    QJsonArray sshKeys;
    // Instances in the provider's order; each an object with "id", "status", "server_status",
    // "main_ip", "v6_main_ip", "label", "tags" and the rest of what was created.
    QJsonArray instances;
    QHash<QString, QStringList> availability;

    // A plan as the provider lists it.
    static QJsonObject plan(const QString& id, int ram, double monthlyCost, const QStringList& locations);
    // The instance with `id`, or an empty object.
    [[nodiscard]] QJsonObject instance(const QString& id) const;
    // Replaces fields of the instance with `id` (status, main_ip, ...).
    void updateInstance(const QString& id, const QJsonObject& fields);

    // --- what was asked ---
    [[nodiscard]] const QList<Request>& requests() const { return m_requests; }
    [[nodiscard]] QList<Request> requests(const QByteArray& method, const QString& path) const;
    void clearRequests() { m_requests.clear(); }
    // Connections that were held open (silent replies) and are still open.
    [[nodiscard]] int heldConnections() const;

Q_SIGNALS:
    void requestReceived(const FakeVultr::Request& request);
    // A connection held open by a silent reply was closed by the client.
    void heldConnectionClosed();

private:
    void readFrom(QTcpSocket* socket);
    void handle(Request request, QTcpSocket* socket);
    Reply answer(const Request& request);
    Reply accountReply(const Request& request);
    Reply page(const Request& request, const QJsonArray& items, const QString& member);
    static QString key(const QByteArray& method, const QString& path);
    void deliver(QTcpSocket* socket, const Reply& reply);

    QTcpServer m_server;
    // What each connection has sent that is not yet a whole request.
    QHash<QTcpSocket*, QByteArray> m_pending;
    quint16 m_port = 0;
    QString m_acceptedKey = apiKey;
    int m_pageSize = 500;
    int m_nextId = 1;
    QHash<QString, std::deque<Reply>> m_queues;
    QHash<QString, Reply> m_defaults;
    QList<Request> m_requests;
    QList<QPointer<QTcpSocket>> m_held;
};
