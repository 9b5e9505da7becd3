#pragma once

#include "provider/HTTPTransport.h"
#include "provider/VultrAPI.h"

#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class Clock;
struct BuildInfo;

// The client of the provider's REST API v2. Every call goes through one request routine: bearer
// key, 20 s idle time-out, a linear retry of failures that left no reply (at most three sends,
// pauses of 1 s and 2 s; a POST only when it certainly never reached the provider), an error
// reply classified and never sent again. The fields never change, so one client may serve
// several calls at once, and a call keeps what it needs alive even if the client goes away.
class Vultr final : public VultrAPI
{
public:
    // `base` is the API root every path is resolved beneath (a missing final "/" is added).
    // `retryDelay` is the unit of the pause between tries, `timeout` each request's idle limit.
    // The live client is made by LiveProvider.
    Vultr(QString apiKey, QUrl base, std::shared_ptr<HTTPTransport> transport, Clock& clock,
        std::chrono::milliseconds retryDelay = std::chrono::seconds(1),
        std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // The build's API root.
    static QUrl defaultBase(const BuildInfo& build);
    [[nodiscard]] QUrl base() const;

    QCoro::Task<> checkKey(CancelToken token) override;
    QCoro::Task<QList<VultrPlan>> plans(CancelToken token) override;
    QCoro::Task<qint64> ubuntuOSID(CancelToken token) override;
    QCoro::Task<QStringList> availablePlans(QString region, CancelToken token) override;
    QCoro::Task<QString> ensureSSHKey(QString name, QString publicKey, CancelToken token) override;
    QCoro::Task<QString> createInstance(NewInstance instance, CancelToken token) override;
    QCoro::Task<VultrInstance> instance(QString id, CancelToken token) override;
    QCoro::Task<QStringList> instances(QString tag, CancelToken token) override;
    QCoro::Task<> deleteInstance(QString id, CancelToken token) override;

    // The plan a server is built on in `region`: offered and available there, at least 1 GB of
    // memory, not IPv6-only, the lowest monthly cost (the earliest on ties).
    static std::optional<VultrPlan> cheapestPlan(
        const QList<VultrPlan>& plans, const QString& region, const QStringList& available);
    // A public key line's type and key material, without its comment.
    static QString keyBody(const QString& publicKey);

    // The provider's web pages the set-up page opens, as the build names them.
    static QUrl signupURL(const BuildInfo& build);
    static QUrl apiSettingsURL(const BuildInfo& build);
    static QUrl billingURL(const BuildInfo& build);

    struct Core;

private:
    std::shared_ptr<const Core> m_core;
};
