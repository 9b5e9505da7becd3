#pragma once

#include "platform/CancelToken.h"
#include "platform/NetworkInterfaces.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

class Clock;
struct BuildInfo;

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

    // The build's detection host: it answers the detection path with a small page titled Success.
    static QString host(const BuildInfo& build);
    static QString path() { return QStringLiteral("/hotspot-detect.html"); }
    // The page the Wi-Fi sign-in opens; a captive network replaces it by its sign-in page.
    static QString loginPage(const BuildInfo& build);
    // The build's fallback: a public resolver's IPv4 address that answers plain HTTP by
    // redirecting to its own HTTPS address.
    static QString fallbackHost(const BuildInfo& build);
    static QString fallbackOpenLocation(const BuildInfo& build);

    struct Options
    {
        // Where the requests go, and the names in their Host lines. The build's hosts for both
        // unless a test sends the requests to peers of its own.
        QString host;
        QString hostName;
        quint16 port = 80;
        QString fallbackHost;
        QString fallbackHostName;
        quint16 fallbackPort = 80;
        QString fallbackOpenLocation;
        // Bind both requests to the physical interface; without one, nothing is sent.
        bool aroundTunnel = true;
        // Per request.
        std::chrono::milliseconds timeout { 5000 };
        // Cancelling throws Cancelled.
        CancelToken token;

        // The build's detection host and fallback, every other member at its default.
        explicit Options(const BuildInfo& build);
    };

    // Never fails: no answer is `unknown`. `clock` times the time-outs and must outlive the
    // probe; the physical interface is looked up in `interfaces`.
    static QCoro::Task<Result> probe(Options options, Clock& clock, NetworkInterfaces interfaces);

    // The Wi-Fi or wired Ethernet interface of `interfaces` to bind outside probes to, or none;
    // answers within 2 s on `clock`.
    static QCoro::Task<std::optional<QString>> physicalInterface(NetworkInterfaces interfaces, Clock& clock);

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
        std::optional<QString> via, std::chrono::milliseconds timeout, CancelToken token, Clock& clock);
};
