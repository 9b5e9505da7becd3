#include "platform/Download.h"

#include "platform/Cancelled.h"
#include "platform/Clock.h"

#include <QCoroNetworkReply>
#include <QFileDevice>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <memory>

namespace Download {

const QString unreachableText
    = QStringLiteral("The update server couldn't be reached. Check your internet connection and try again.");
const QString tooSlowText = QStringLiteral("The update server is answering too slowly. Try again later.");
const QString notSecureText = QStringLiteral("The update address is not secure, so it was not used.");
const QString tooLargeText = QStringLiteral("The download was larger than expected, so it was not used.");
const QString notSavedText = QStringLiteral("The download couldn't be saved. Check that the disk has free space.");

namespace {

// What the network may hold for us before we read it; a slow disk then holds the sender back
// instead of filling memory.
constexpr qint64 readBuffer = 1024 * 1024;

// Why a transfer was broken off.
enum class Stopped {
    no,
    cancelled,
    quiet,
    deadline,
    tooLarge,
    insecureRedirect,
    notSaved,
};

// Shared by a transfer and its watch, which may be resumed once more after the transfer is over.
struct Progress
{
    QPointer<QNetworkReply> reply;
    std::chrono::nanoseconds started {};
    std::chrono::nanoseconds lastByte {};
    Stopped stopped = Stopped::no;

    // Breaks off a transfer that is still under way.
    void stop(Stopped why)
    {
        if (stopped == Stopped::no && reply && !reply->isFinished()) {
            stopped = why;
            reply->abort();
        }
    }

    // Refuses what arrived, whether or not more is coming.
    void refuse(Stopped why)
    {
        if (stopped != Stopped::no) {
            return;
        }
        stopped = why;
        if (reply && !reply->isFinished()) {
            reply->abort();
        }
    }
};

// Breaks the transfer off when it has been quiet for too long or its whole time is up. It sleeps
// until the earlier of the two and looks again, so a byte that arrived meanwhile costs nothing.
// Once `done` fires it touches nothing but `progress`.
QCoro::Task<> watch(std::shared_ptr<Progress> progress, Clock* clock, Limits limits, CancelToken done)
{
    try {
        while (!done.isCancelled()) {
            const auto now = clock->monotonic();
            const auto deadline = progress->started + limits.whole;
            const auto quietEnd = progress->lastByte + limits.quiet;
            if (now >= deadline) {
                progress->stop(Stopped::deadline);
                co_return;
            }
            if (now >= quietEnd) {
                progress->stop(Stopped::quiet);
                co_return;
            }
            co_await clock->sleep(
                std::chrono::ceil<std::chrono::milliseconds>(std::min(deadline, quietEnd) - now), done);
        }
    } catch (const Cancelled&) {
    }
}

// Runs the request to its end, handing each piece of the body to `take` as it arrives; `take`
// returns false when it could not keep the piece.
QCoro::Task<> transfer(QNetworkAccessManager* access, Clock& clock, QUrl url, Limits limits,
    std::function<bool(const QByteArray&)> take, CancelToken token)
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

    auto progress = std::make_shared<Progress>();
    progress->started = clock.monotonic();
    progress->lastByte = progress->started;
    progress->reply = access->get(request);
    const auto dispose = qScopeGuard([progress] {
        if (progress->reply) {
            progress->reply->deleteLater();
        }
    });
    progress->reply->setReadBufferSize(readBuffer);

    qint64 received = 0;
    const auto drain = [&] {
        if (!progress->reply || progress->stopped != Stopped::no) {
            return;
        }
        const QByteArray piece = progress->reply->readAll();
        if (piece.isEmpty()) {
            return;
        }
        progress->lastByte = clock.monotonic();
        received += piece.size();
        if (received > limits.maxBytes) {
            progress->refuse(Stopped::tooLarge);
        } else if (!take(piece)) {
            progress->refuse(Stopped::notSaved);
        }
    };

    QObject context;
    QNetworkReply* reply = progress->reply;
    QObject::connect(reply, &QNetworkReply::readyRead, &context, drain);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, [&] {
        progress->lastByte = clock.monotonic();
        // A body announced as too large is refused before any of it arrives.
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > limits.maxBytes
            && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
            progress->refuse(Stopped::tooLarge);
        }
    });
    QObject::connect(reply, &QNetworkReply::redirected, &context, [&](const QUrl& next) {
        progress->lastByte = clock.monotonic();
        if (allowed(next)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            progress->stop(Stopped::insecureRedirect);
        }
    });
    token.onCancel(&context, [&] { progress->stop(Stopped::cancelled); });

    CancelToken watching;
    const auto endWatch = qScopeGuard([watching] { watching.cancel(); });
    watch(progress, &clock, limits, watching);

    co_await reply;
    watching.cancel();
    drain();

    if (progress->stopped == Stopped::cancelled || !progress->reply) {
        throw Cancelled();
    }
    switch (progress->stopped) {
    case Stopped::no:
    case Stopped::cancelled:
        break;
    case Stopped::tooLarge:
        throw Failed(tooLargeText);
    case Stopped::insecureRedirect:
        throw Failed(notSecureText);
    case Stopped::notSaved:
        throw Failed(notSavedText);
    case Stopped::deadline:
        throw Failed(tooSlowText);
    case Stopped::quiet:
        throw Failed(unreachableText);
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
        throw Failed(unreachableText);
    }
}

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

QCoro::Task<QByteArray> fetch(QNetworkAccessManager* access, Clock& clock, QUrl url, Limits limits, CancelToken token)
{
    QByteArray body;
    co_await transfer(
        access, clock, std::move(url), limits,
        [&body](const QByteArray& piece) {
            body.append(piece);
            return true;
        },
        std::move(token));
    co_return body;
}

QCoro::Task<> save(
    QNetworkAccessManager* access, Clock& clock, QUrl url, Limits limits, QFileDevice* file, CancelToken token)
{
    co_await transfer(
        access, clock, std::move(url), limits,
        [file](const QByteArray& piece) { return file->write(piece) == piece.size(); }, std::move(token));
    if (!file->flush()) {
        throw Failed(notSavedText);
    }
}

} // namespace Download
