#pragma once

#include "platform/CancelToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <exception>

// Sends one HTTP request and hands back the reply, whatever its status. Only a failure that left
// no reply at all is thrown, as a Failure of a kind the caller can reason about (a request that
// never reached the server is safe to send again; one that timed out may have arrived).
// Cancelling the token aborts the request in flight and throws Cancelled.
class HTTPTransport
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request
    {
        QByteArray method = "GET";
        QUrl url;
        Headers headers;
        QByteArray body;
        // The longest wait for the next piece of the reply (an idle time-out, not a limit on the
        // whole transfer).
        std::chrono::milliseconds timeout { 20'000 };

        [[nodiscard]] QByteArray header(const QByteArray& name) const;
    };

    struct Response
    {
        int status = 0;
        Headers headers;
        QByteArray body;

        [[nodiscard]] QByteArray header(const QByteArray& name) const;
    };

    class Failure : public std::exception
    {
    public:
        enum Kind {
            cannotConnectToHost,
            cannotFindHost,
            dnsLookupFailed,
            notConnectedToInternet,
            timedOut,
            // The peer answered with something that is not an HTTP reply.
            badServerResponse,
            other,
        };

        explicit Failure(Kind kind)
            : m_kind(kind)
        {
        }

        [[nodiscard]] Kind kind() const { return m_kind; }
        // True for the failures after which the request certainly never reached the server.
        [[nodiscard]] bool neverReachedServer() const;
        [[nodiscard]] const char* what() const noexcept override;

    private:
        Kind m_kind;
    };

    virtual ~HTTPTransport() = default;

    // Throws Failure or Cancelled; every reply that carries an HTTP status is returned.
    virtual QCoro::Task<Response> send(Request request, CancelToken token) = 0;
};
