#pragma once

#include "platform/CancelToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <stdexcept>

class Clock;
class QFileDevice;
class QNetworkAccessManager;

// Fetches one document or archive of the updater: over HTTPS only (plain HTTP only to this
// machine's loopback addresses), following redirects only to addresses allowed as well, with
// a limit on its size, on the time without progress and on the time of the whole transfer, so
// that a server (or anyone on the way) that sends slowly cannot keep it going for ever.
namespace Download {

// Why nothing usable arrived; `message` is user text.
class Failed : public std::runtime_error
{
public:
    explicit Failed(QString message)
        : std::runtime_error(message.toStdString())
        , m_message(std::move(message))
    {
    }
    [[nodiscard]] const QString& message() const { return m_message; }

private:
    QString m_message;
};

struct Limits
{
    // The most the body may hold.
    qint64 maxBytes = 0;
    // The longest wait for the next byte.
    std::chrono::milliseconds quiet { 0 };
    // The longest the whole transfer may take, from the request to the last byte.
    std::chrono::milliseconds whole { 0 };
};

// The user texts of the failures that say nothing of the server's reply.
extern const QString unreachableText;
extern const QString tooSlowText;
extern const QString notSecureText;
extern const QString tooLargeText;
extern const QString notSavedText;

// https, or http to a loopback address ("localhost", 127.0.0.0/8, ::1).
bool allowed(const QUrl& url);

// The body of a 200 reply. Throws Failed for an address that is not allowed, a failed or
// non-200 reply, more than `limits.maxBytes`, or a time limit passed on `clock`; Cancelled when
// `token` fires. The clock must outlive the transfer.
QCoro::Task<QByteArray> fetch(QNetworkAccessManager* access, Clock& clock, QUrl url, Limits limits, CancelToken token);

// The same, writing the body to `file` (open for writing) as it arrives instead of keeping it;
// also throws Failed when the file takes no more. On any failure `file` holds part of a body
// (or an error page) and is the caller's to remove.
QCoro::Task<> save(
    QNetworkAccessManager* access, Clock& clock, QUrl url, Limits limits, QFileDevice* file, CancelToken token);

} // namespace Download
