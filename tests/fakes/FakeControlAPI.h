#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>

class QTcpSocket;

// A stand-in for the local proxy's control API (sing-box's Clash-compatible API) on loopback,
// at an ephemeral port of 127.0.0.1. It checks the bearer secret on every request (401 with a
// JSON body otherwise, as sing-box answers) and keeps what the API reports: traffic totals, open
// connections, and the outbounds with their delay histories, of which the group "proxy" names
// the one in use. The group's delay test ("/group/proxy/delay") records its query, adds the
// scripted results to every member's history and moves the group to the fastest member.
//
// A test can script the reply to a path: any status and body, a delay, a reply held back until
// release() (for tests that move a ManualClock meanwhile), or a connection closed without one.
// It also serves "/generate_204" (no secret asked) as the page probes time.
//
//     FakeControlAPI api;
//     api.setTraffic(1024, 512);
//     api.script("/proxies", FakeControlAPI::Reply::withStatus(500));
//     HealthCheck check(transport, clock, paths, {api.base(), api.probePage(), testPage});
class FakeControlAPI : public QAbstractHttpServer
{
    Q_OBJECT
public:
    static inline const QString defaultSecret = QStringLiteral("stand-in-secret");

    struct Reply
    {
        enum class Kind {
            // The API's own answer, after `delay`.
            normal,
            // `status` with `body`, after `delay`.
            scripted,
            // Nothing until release().
            held,
            // The connection is closed without a reply.
            close,
        };
        Kind kind = Kind::normal;
        int status = 200;
        QByteArray body;
        std::chrono::milliseconds delay { 0 };

        static Reply withStatus(int status, QByteArray body = "{}");
        static Reply after(std::chrono::milliseconds delay);
        static Reply held() { return { Kind::held, 200, {}, std::chrono::milliseconds(0) }; }
        static Reply closed() { return { Kind::close, 200, {}, std::chrono::milliseconds(0) }; }
    };

    struct Request
    {
        QString path;
        // As sent, percent-encoding kept.
        QString query;
        QByteArray authorization;
    };

    explicit FakeControlAPI(QString secret = defaultSecret, QObject* parent = nullptr);
    ~FakeControlAPI() override;

    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QUrl base() const;
    // "/generate_204" here: 204 with an empty body.
    [[nodiscard]] QUrl probePage() const;
    [[nodiscard]] const QString& secret() const { return m_secret; }

    // What "/connections" reports.
    void setTraffic(qint64 downloaded, qint64 uploaded);
    void setConnections(int open);
    // The member "proxies" of "/proxies", whole.
    void setProxies(const QJsonObject& proxies);
    [[nodiscard]] QJsonObject proxies() const { return m_proxies; }
    // The member the group "proxy" uses now.
    void setNow(const QString& member);
    // What the group's delay test measures per member (0: the test failed).
    void setTestResults(const QMap<QString, int>& delays);

    // The reply to every later request for `path` (its query aside), until changed again.
    void script(const QString& path, Reply reply);
    // Sends every held reply.
    void release();

    [[nodiscard]] const QList<Request>& requests() const { return m_requests; }
    [[nodiscard]] int count(const QString& path) const;
    [[nodiscard]] int held() const { return static_cast<int>(m_held.size()); }

Q_SIGNALS:
    void requested();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Held
    {
        QPointer<QTcpSocket> socket;
        QString path;
        QString query;
    };

    // The API's own answer: status and body.
    std::pair<int, QByteArray> answer(const QString& path, const QString& query);
    void send(QTcpSocket* socket, int status, const QByteArray& body);

    QString m_secret;
    quint16 m_port = 0;
    qint64 m_downloaded = 0;
    qint64 m_uploaded = 0;
    int m_connections = 0;
    QJsonObject m_proxies;
    QMap<QString, int> m_testResults;
    QHash<QString, Reply> m_scripts;
    QList<Request> m_requests;
    QList<Held> m_held;
};
