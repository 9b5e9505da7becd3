#include "provider/URLSessionTransport.h"

#include "platform/Cancelled.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QTimer>

namespace {

// A request body that can be read once. Qt quietly sends a request again when a kept-alive
// connection closes before the reply begins; for a request that is not idempotent (a POST that
// creates a server) that second send could make a second server. With a body that cannot be
// rewound, Qt reports the failure instead, and the caller decides.
class OneShotBody : public QIODevice
{
public:
    explicit OneShotBody(QByteArray data)
        : m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_data.size() - m_offset + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, qint64(m_data.size()) - m_offset);
        if (count <= 0) {
            return -1;
        }
        memcpy(data, m_data.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_offset = 0;
};

bool isIdempotent(const QByteArray& method)
{
    return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" || method == "OPTIONS";
}

// Qt reports an HTTP error status as a reply error; such a reply is still a reply. Only the
// errors below mean that no complete reply arrived.
bool isReplyError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ContentReSendError:
        return false;
    case QNetworkReply::NoError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return true;
    default:
        break;
    }
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

HTTPTransport::Failure::Kind failureKind(QNetworkReply::NetworkError error)
{
    using Failure = HTTPTransport::Failure;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return Failure::cannotConnectToHost;
    case QNetworkReply::HostNotFoundError:
        return Failure::cannotFindHost;
    case QNetworkReply::TimeoutError:
        return Failure::timedOut;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return Failure::notConnectedToInternet;
    default:
        break;
    }
    return Failure::other;
}

} // namespace

URLSessionTransport::URLSessionTransport(std::optional<std::chrono::milliseconds> resourceTimeout)
    : m_resourceTimeout(resourceTimeout)
{
}

URLSessionTransport::~URLSessionTransport()
{
    if (!m_manager) {
        return;
    }
    // A reply deleted with its manager never reports that it finished, and a send waiting on it
    // would wait for ever; aborted first, every waiting send ends.
    const auto replies = m_manager->findChildren<QNetworkReply*>();
    for (const QPointer<QNetworkReply> reply : replies) {
        if (reply && !reply->isFinished()) {
            reply->abort();
        }
    }
    delete m_manager.data();
}

QNetworkAccessManager* URLSessionTransport::manager()
{
    if (!m_manager) {
        // Owned by the application object so that it goes before the event loop does, even when
        // this transport is a process-wide value that outlives it.
        m_manager = new QNetworkAccessManager(QCoreApplication::instance());
        m_manager->setAutoDeleteReplies(false);
        // A redirect is handed back as the reply it is: the bearer key must never follow one to
        // another host, and the services we speak to do not redirect.
        m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return m_manager;
}

QCoro::Task<HTTPTransport::Response> URLSessionTransport::send(Request request, CancelToken token)
{
    token.throwIfCancelled();
    const QString scheme = request.url.scheme();
    if (!request.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        throw Failure(Failure::other);
    }

    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : std::as_const(request.headers)) {
        networkRequest.setRawHeader(name, value);
    }
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    QNetworkAccessManager* access = manager();
    QPointer<QNetworkReply> reply;
    if (request.method == "GET" && request.body.isEmpty()) {
        reply = access->get(networkRequest);
    } else if (request.method == "DELETE" && request.body.isEmpty()) {
        reply = access->deleteResource(networkRequest);
    } else if (isIdempotent(request.method)) {
        reply = access->sendCustomRequest(networkRequest, request.method, request.body);
    } else {
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        // HTTP/1.1 only, the path on which a body that cannot be rewound is known to end in an
        // error rather than a second send.
        networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        auto* body = new OneShotBody(request.body);
        reply = access->sendCustomRequest(networkRequest, request.method, body);
        body->setParent(reply);
    }
    const auto dispose = qScopeGuard([&reply] {
        if (reply) {
            reply->deleteLater();
        }
    });

    // Qt's own transfer time-out reports itself as a cancellation, so the time-outs are kept here
    // where they can be told apart from the caller giving up.
    bool timedOut = false;
    bool cancelled = false;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(request.timeout);
    QObject::connect(&idle, &QTimer::timeout, &idle, [&] {
        if (reply && !reply->isFinished()) {
            timedOut = true;
            reply->abort();
        }
    });
    const auto progress = [&idle] { idle.start(); };
    QObject::connect(reply, &QNetworkReply::downloadProgress, &idle, progress);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &idle, progress);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &idle, progress);
    idle.start();

    QTimer whole;
    whole.setSingleShot(true);
    if (m_resourceTimeout) {
        QObject::connect(&whole, &QTimer::timeout, &whole, [&] {
            if (reply && !reply->isFinished()) {
                timedOut = true;
                reply->abort();
            }
        });
        whole.start(*m_resourceTimeout);
    }

    token.onCancel(&idle, [&] {
        if (reply && !reply->isFinished()) {
            cancelled = true;
            reply->abort();
        }
    });

    co_await static_cast<QNetworkReply*>(reply);
    idle.stop();
    whole.stop();

    if (cancelled) {
        throw Cancelled();
    }
    if (timedOut) {
        throw Failure(Failure::timedOut);
    }
    if (!reply) {
        // The network access went away with the application.
        throw Cancelled();
    }
    const auto error = reply->error();
    if (error == QNetworkReply::OperationCanceledError) {
        throw Cancelled();
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A redirect that keeps the method (307, 308) makes Qt want the body a second time; with a
    // body that cannot be rewound it reports that as a failure, although the reply is there. A
    // status is a reply. Without one (a kept-alive connection dropped before any reply) it
    // stays a failure, so a POST is still never sent twice.
    const bool answeredBeforeResend = error == QNetworkReply::ContentReSendError && status.isValid();
    if (!isReplyError(error) && !answeredBeforeResend) {
        throw Failure(failureKind(error));
    }
    if (!status.isValid()) {
        throw Failure(Failure::badServerResponse);
    }
    Response response;
    response.status = status.toInt();
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();
    co_return response;
}
