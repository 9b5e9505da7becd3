#pragma once

#include "provider/HTTPTransport.h"

#include <QPointer>

#include <memory>
#include <optional>

class QNetworkAccessManager;

// The live transport: Qt's network access on the thread that first sends (the main thread).
// No cache, no cookies, redirects never followed (a bearer token must never follow one to another
// host; a 3xx comes back as a reply), TLS errors never ignored, only http and https addresses.
class URLSessionTransport : public HTTPTransport
{
public:
    // `resourceTimeout` limits a whole transfer; none leaves only each request's idle time-out.
    explicit URLSessionTransport(std::optional<std::chrono::milliseconds> resourceTimeout = std::nullopt);
    ~URLSessionTransport() override;
    URLSessionTransport(const URLSessionTransport&) = delete;
    URLSessionTransport& operator=(const URLSessionTransport&) = delete;

    QCoro::Task<Response> send(Request request, CancelToken token) override;

private:
    QNetworkAccessManager* manager();

    std::optional<std::chrono::milliseconds> m_resourceTimeout;
    QPointer<QNetworkAccessManager> m_manager;
};
