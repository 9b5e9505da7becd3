#pragma once

#include "platform/CancelToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <stdexcept>

class QNetworkAccessManager;

// Fetches one document or archive of the updater: over HTTPS only (plain HTTP only to this
// machine's loopback addresses), following redirects only to addresses allowed as well, with
// a limit on its size and on the time without progress.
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

// https, or http to a loopback address ("localhost", 127.0.0.0/8, ::1).
bool allowed(const QUrl& url);

// The body of a 200 reply. Throws Failed for an address that is not allowed, a failed or
// non-200 reply, more than `maxBytes`, or no progress for `idle`; Cancelled when `token` fires.
QCoro::Task<QByteArray> fetch(
    QNetworkAccessManager* access, QUrl url, qint64 maxBytes, std::chrono::milliseconds idle, CancelToken token);

} // namespace Download
