#pragma once

#include "platform/CancelToken.h"
#include "provider/HTTPTransport.h"
#include "tunnel/HelperPaths.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class Clock;
struct BuildInfo;

// The client of the local proxy's control API (sing-box's Clash-compatible API, run by the
// helper on loopback behind a bearer secret), and the probe that times one request through the
// tunnel. Nothing here fails: no answer is none, and the tunnel's state shows in the model.
//
// The secret goes out only while the helper reports its tunnel running ("running" in
// "run/status", HelperStatus::controlAPISecret): otherwise sing-box may not hold the API's port,
// and whatever does must not be handed the secret. Every call to the API reads the status and
// the secret file anew and sends nothing when either says no, so a secret the helper changes
// takes effect at once; a caller need not check first, and a call made while the tunnel is
// stopped costs only the two file reads. The probe carries no secret and always runs.
//
// A reply whose status is not 2xx (a wrong secret gives 401) is no answer, never an empty
// sample of a working tunnel.
class HealthCheck
{
public:
    struct Stats
    {
        qint64 downloaded = 0;
        qint64 uploaded = 0;
        int connections = 0;
        // Per outbound or group: the delay in ms of its latest test, when that is at least 1.
        QMap<QString, int> delays;
        // The member the group "proxy" uses now.
        std::optional<QString> active;

        friend bool operator==(const Stats&, const Stats&) = default;
    };

    static QUrl defaultAPI() { return QUrl(QStringLiteral("http://127.0.0.1:9097")); }

    struct Addresses
    {
        // The control API's root.
        QUrl api = defaultAPI();
        // A page that answers 204 with an empty body; reached through the tunnel while it is up.
        QUrl probePage;
        // The page the proxy tests its protocols against (also answers 204).
        QUrl testPage;

        // The build's connectivity pages over TLS: the first is probed, the second (or else the
        // first) is the test page. The helper's configuration names the same test page.
        static Addresses of(const BuildInfo& build);
    };

    // `transport` must send straight to each address, never through a system proxy; `clock`
    // times the limits and the probe, and must outlive every call.
    HealthCheck(std::shared_ptr<HTTPTransport> transport, Clock& clock, HelperPaths paths, Addresses addresses);

    // A GET of `path` (with its query) at the API with "Authorization: Bearer <secret>"; none
    // while the helper does not report its tunnel running, or without a readable secret.
    [[nodiscard]] std::optional<HTTPTransport::Request> clashRequest(const QString& path) const;

    // Traffic totals, open connections, delays and the protocol in use: "/connections" and
    // "/proxies", asked at once, 2 s each. None without an answer from "/connections".
    QCoro::Task<std::optional<Stats>> stats(CancelToken token = {}) const;
    // Milliseconds for a 204 from the probe page; none on any other outcome.
    QCoro::Task<std::optional<int>> probe(CancelToken token = {}) const;
    // The member the group "proxy" uses now.
    QCoro::Task<std::optional<QString>> activeOutbound(CancelToken token = {}) const;
    // Makes the proxy test every protocol against the test page (8 s each) and move the group
    // to the fastest; waits up to 10 s and ignores the outcome.
    QCoro::Task<> retestProtocols(CancelToken token = {}) const;

    // The sample read from the two replies' bodies; none when "/connections" is not a JSON
    // object. A "/proxies" body of another shape gives no delays and no active member.
    static std::optional<Stats> readStats(const QByteArray& connections, const std::optional<QByteArray>& proxies);
    // The re-test's path and query for `testPage`.
    static QString retestPath(const QUrl& testPage);

    struct Core;

private:
    std::shared_ptr<const Core> m_core;
};
