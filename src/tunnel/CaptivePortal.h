#pragma once

#include "platform/CancelToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

class Clock;

// Does the current network let plain web traffic through, does it want a sign-in on its own web
// page (a captive portal), or can that not be told? One raw HTTP/1.0 request over the physical
// network interface, outside the tunnel, and one fallback request when the first tells nothing.
class CaptivePortal
{
public:
    enum class Result {
        open,
        loginNeeded,
        unknown,
    };

    struct Reply
    {
        std::optional<int> status;
        std::optional<QString> location;
        QString body;
    };

    // The detection host: it answers the detection path with a small page titled Success.
    static QString host();
    static QString path() { return QStringLiteral("/hotspot-detect.html"); }
    // The page the Wi-Fi sign-in opens; a captive network replaces it by its sign-in page.
    static QString loginPage();
    // A public resolver's IPv4 address that answers plain HTTP by redirecting to its own HTTPS
    // address.
    static QString fallbackHost();
    static QString fallbackOpenLocation();

    struct Options
    {
        QString host = CaptivePortal::host();
        quint16 port = 80;
        QString fallbackHost = CaptivePortal::fallbackHost();
        quint16 fallbackPort = 80;
        QString fallbackOpenLocation = CaptivePortal::fallbackOpenLocation();
        // Bind both requests to the physical interface; without one, nothing is sent.
        bool aroundTunnel = true;
        // Per request.
        std::chrono::milliseconds timeout { 5000 };
        // Cancelling throws Cancelled.
        CancelToken token;
        // Times the time-outs; the live monotonic clock when none.
        Clock* clock = nullptr;
    };

    // Never fails: no answer is `unknown`.
    static QCoro::Task<Result> probe(Options options);
    // With every default.
    static QCoro::Task<Result> probe();

    // The Wi-Fi or wired Ethernet interface to bind outside probes to, or none; answers within
    // 2 s.
    static QCoro::Task<std::optional<QString>> physicalInterface(Clock* clock = nullptr);

    static Reply parse(const QByteArray& data);
    static Result classify(std::optional<int> status, const QString& body);
    static Result classifyFallback(
        std::optional<int> status, const std::optional<QString>& location, const QString& openLocation);

    // The request bytes for `path` with `hostHeader` in its Host line.
    static QByteArray request(const QString& path, const QString& hostHeader);

    // Reads stop once a reply has passed this size; they come in pieces of at most kReadSize.
    static constexpr qsizetype kReplyCap = 262'144;
    static constexpr qsizetype kReadSize = 65'536;

private:
    friend class CaptivePortalPeers;

    // One raw request: the reply's bytes, or none when no connection, a failed send, an empty
    // reply or the time-out.
    static QCoro::Task<std::optional<QByteArray>> ask(QString host, quint16 port, QString hostHeader, QString path,
        std::optional<QString> via, std::chrono::milliseconds timeout, CancelToken token, Clock* clock);
};
