/*
 * Records each usage milestone in settings before sending it, once, as a JSON POST to the counting
 * service's /v1/count, and ignores the outcome.
 */
#include "provider/Funnel.h"

#include "platform/Brand.h"
#include "platform/Settings.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Keeps the stored list in one canonical form, so the same set of milestones is always saved the
// same way.
QStringList sortedUnique(QStringList list)
{
    list.removeDuplicates();
    list.sort();
    return list;
}

// Takes the transport by shared pointer, so it stays alive in the coroutine frame while the
// request runs.
QCoro::Task<> sendIgnoringOutcome(std::shared_ptr<HTTPTransport> transport, HTTPTransport::Request request)
{
    try {
        co_await transport->send(std::move(request), CancelToken());
    } catch (...) {
        // Counting is best effort: whatever happened, the milestone stays recorded.
    }
}

} // namespace

Funnel::Funnel(
    std::optional<QUrl> base, std::shared_ptr<HTTPTransport> transport, Settings& settings, bool existingInstall)
    : m_base(std::move(base))
    , m_transport(std::move(transport))
    , m_settings(settings)
{
    // A base address that is present but empty or invalid counts as none, which leaves the counter
    // inert.
    if (m_base && (m_base->isEmpty() || !m_base->isValid())) {
        m_base.reset();
    }
    // An existing install with no record yet is marked as having reported every milestone, so it
    // never sends any; a record already there is left as it is.
    if (existingInstall && !m_settings.contains(reportedKey)) {
        QStringList all;
        for (const FunnelStep& step : FunnelStep::allCases()) {
            all.append(step.rawValue());
        }
        m_settings.setStringList(reportedKey, sortedUnique(all));
    }
}

std::optional<QCoro::Task<>> Funnel::report(FunnelStep step)
{
    if (!m_base) {
        return std::nullopt;
    }
    {
        std::lock_guard guard(m_lock);
        // Read, check and write happen under one lock, so two reports of the same step cannot both
        // find it new.
        QStringList reported = m_settings.stringList(reportedKey);
        if (reported.contains(step.rawValue())) {
            return std::nullopt;
        }
        reported.append(step.rawValue());
        m_settings.setStringList(reportedKey, sortedUnique(reported));
        // Synced before sending, so the record holds even if the request never completes.
        m_settings.sync();
    }

    QUrl url = *m_base;
    QString path = url.path();
    // Trailing slashes are removed, so a base path of /api/ gives /api/v1/count rather than
    // /api//v1/count.
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path + QStringLiteral("/v1/count"));

    HTTPTransport::Request request;
    request.method = "POST";
    request.url = url;
    request.timeout = std::chrono::seconds(20);
    request.headers = {
        { QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json") },
        { QByteArrayLiteral("User-Agent"), Brand::name.toUtf8() },
    };
    request.body
        = QJsonDocument(QJsonObject { { QStringLiteral("step"), step.rawValue() } }).toJson(QJsonDocument::Compact);
    // No cancel token is passed; the returned task owns the transport and the request and swallows
    // every failure.
    return sendIgnoringOutcome(m_transport, std::move(request));
}
