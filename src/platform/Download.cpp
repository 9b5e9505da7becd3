#include "platform/Download.h"

#include "platform/Cancelled.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

namespace Download {

namespace {

const QString unreachable
    = QStringLiteral("The update server couldn't be reached. Check your internet connection and try again.");
const QString notSecureText = QStringLiteral("The update address is not secure, so it was not used.");
const QString tooLargeText = QStringLiteral("The download was larger than expected, so it was not used.");

} // namespace

bool allowed(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    if (url.scheme() != QLatin1String("http")) {
        return false;
    }
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

QCoro::Task<QByteArray> fetch(
    QNetworkAccessManager* access, QUrl url, qint64 maxBytes, std::chrono::milliseconds idle, CancelToken token)
{
    token.throwIfCancelled();
    if (!allowed(url)) {
        throw Failed(notSecureText);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);

    QPointer<QNetworkReply> reply = access->get(request);
    const auto dispose = qScopeGuard([&reply] {
        if (reply) {
            reply->deleteLater();
        }
    });

    bool timedOut = false;
    bool cancelled = false;
    bool tooLarge = false;
    bool insecureRedirect = false;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(idle);
    QObject::connect(&quiet, &QTimer::timeout, &quiet, [&] {
        if (reply && !reply->isFinished()) {
            timedOut = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::redirected, &quiet, [&](const QUrl& next) {
        if (!reply) {
            return;
        }
        if (allowed(next)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            insecureRedirect = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &quiet, [&](qint64 received, qint64) {
        quiet.start();
        if (received > maxBytes && reply && !reply->isFinished()) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &quiet, [&quiet] { quiet.start(); });
    token.onCancel(&quiet, [&] {
        if (reply && !reply->isFinished()) {
            cancelled = true;
            reply->abort();
        }
    });
    quiet.start();

    co_await static_cast<QNetworkReply*>(reply);
    quiet.stop();

    if (cancelled || !reply) {
        throw Cancelled();
    }
    if (tooLarge) {
        throw Failed(tooLargeText);
    }
    if (insecureRedirect) {
        throw Failed(notSecureText);
    }
    if (timedOut) {
        throw Failed(unreachable);
    }
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        throw Cancelled();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        if (status != 0) {
            throw Failed(
                QStringLiteral("The update server answered with an error (HTTP %1). Try again later.").arg(status));
        }
        throw Failed(unreachable);
    }
    QByteArray body = reply->readAll();
    if (body.size() > maxBytes) {
        throw Failed(tooLargeText);
    }
    co_return body;
}

} // namespace Download
