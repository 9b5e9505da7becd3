/*
 * Detects a captive Wi-Fi portal by hand-written HTTP requests over raw TCP. probe() can first
 * find a physical interface on a helper thread, with a time limit, and then asks the main check
 * host. If that reply settles nothing, it asks a fallback host and judges by its redirect. ask()
 * wraps one exchange in a single overall time limit; parse() reads the status, body and Location
 * header, and the two classify functions turn these into open, loginNeeded or unknown.
 */
#include "tunnel/CaptivePortal.h"

#include "platform/BuildInfo.h"
#include "platform/Cancelled.h"
#include "platform/Clock.h"
#include "platform/NetworkInterfaces.h"
#include "platform/OnceSlot.h"
#include "platform/TcpConnection.h"
#include "platform/TimeLimit.h"

#include <thread>

namespace {

// How long physicalInterface waits for the helper thread before answering nullopt.
constexpr auto kInterfaceWait = std::chrono::seconds(2);

using MaybeBytes = std::optional<QByteArray>;

// Parameters are taken by value so they live in the coroutine's frame for the whole exchange.
QCoro::Task<MaybeBytes> exchange(QString host, quint16 port, QByteArray request, std::optional<QString> via,
    std::chrono::milliseconds timeout, Clock* clock, CancelToken token)
{
    TcpConnection::Options options;
    options.interface = std::move(via);
    options.timeout = timeout;
    options.token = token;
    const auto connection = co_await TcpConnection::open(host, port, options, *clock);
    if (!connection || !co_await connection->write(request, token)) {
        co_return std::nullopt;
    }
    QByteArray buffer;
    // Reads until the server closes the connection (an empty or failed read) or the buffer passes
    // kReplyCap; the last piece can take it past the cap by up to kReadSize bytes.
    for (;;) {
        const auto piece = co_await connection->read(CaptivePortal::kReadSize, token);
        if (!piece || piece->isEmpty()) {
            break;
        }
        buffer.append(*piece);
        if (buffer.size() > CaptivePortal::kReplyCap) {
            break;
        }
    }
    // A connection that sent nothing counts the same as one that failed.
    if (buffer.isEmpty()) {
        co_return std::nullopt;
    }
    co_return buffer;
}

// Offers nullopt once the wait ends, whether it ran out or was cancelled.
QCoro::Task<> giveUpAfter(Clock* clock, std::chrono::milliseconds wait, CancelToken stop,
    std::shared_ptr<OnceSlot<std::optional<QString>>> slot)
{
    try {
        co_await clock->sleep(wait, stop);
    } catch (const Cancelled&) {
        // The answer came first; the offer below is dropped.
    }
    slot->offer(std::nullopt);
}

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Strips only spaces and tabs, unlike QString::trimmed, which also removes other whitespace.
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isSpaceOrTab(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// Accepts an optional sign and then only ASCII digits: "+200" gives 200, while "", "-" and "2x0"
// give nullopt.
std::optional<int> decimal(const QString& field)
{
    QStringView digits(field);
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        digits = digits.mid(1);
    }
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    // A value that passes the digit check but is out of int's range, such as "99999999999", fails
    // here and gives nullopt.
    bool ok = false;
    const int value = field.toInt(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

} // namespace

QString CaptivePortal::host(const BuildInfo& build)
{
    return build.captivePortalHost;
}

QString CaptivePortal::loginPage(const BuildInfo& build)
{
    // The login page is plain http on the check host, at the same path as the probe.
    return QStringLiteral("http://") + host(build) + path();
}

QString CaptivePortal::fallbackHost(const BuildInfo& build)
{
    return build.captiveFallbackAddress;
}

QString CaptivePortal::fallbackOpenLocation(const BuildInfo& build)
{
    return QStringLiteral("https://") + fallbackHost(build);
}

// Each Host header name starts equal to its host; hostName(host) reads the member just set, so
// host must be declared ahead of hostName.
CaptivePortal::Options::Options(const BuildInfo& build)
    : host(CaptivePortal::host(build))
    , hostName(host)
    , fallbackHost(CaptivePortal::fallbackHost(build))
    , fallbackHostName(fallbackHost)
    , fallbackOpenLocation(CaptivePortal::fallbackOpenLocation(build))
{
}

// HTTP/1.0 with Connection: close asks the server to close after its reply, which is what ends the
// read loop in exchange.
QByteArray CaptivePortal::request(const QString& path, const QString& hostHeader)
{
    const QString text = QStringLiteral("GET ") + path + QStringLiteral(" HTTP/1.0\r\n") + QStringLiteral("Host: ")
        + hostHeader + QStringLiteral("\r\n") + QStringLiteral("User-Agent: CaptiveNetworkSupport/1.0 wispr\r\n")
        + QStringLiteral("Connection: close\r\n") + QStringLiteral("\r\n");
    return text.toUtf8();
}

QCoro::Task<std::optional<QByteArray>> CaptivePortal::ask(QString host, quint16 port, QString hostHeader, QString path,
    std::optional<QString> via, std::chrono::milliseconds timeout, CancelToken token, Clock& clock)
{
    // The time limit's token is passed into exchange as inner, so running out also cancels the
    // connection and every read.
    const QByteArray bytes = request(path, hostHeader);
    // One limit for the whole exchange: connect, send and every read.
    // Made in a statement of its own: g++ 12 destroys a temporary argument (the closure converted
    // to std::function) twice when the call sits inside the co_await.
    auto racing = withTimeLimit<MaybeBytes>(
        [host, port, bytes, via, timeout, timer = &clock](
            CancelToken inner) { return exchange(host, port, bytes, via, timeout, timer, inner); },
        timeout, token, clock);
    const auto answer = co_await racing;
    // Both layers collapse into one: no result from the time limit and an exchange that returned
    // nullopt both give nullopt.
    co_return answer ? *answer : std::nullopt;
}

// The slot is shared with the detached thread, which keeps it alive even after this coroutine has
// returned.
QCoro::Task<std::optional<QString>> CaptivePortal::physicalInterface(NetworkInterfaces interfaces, Clock& clock)
{
    auto slot = OnceSlot<std::optional<QString>>::make();
    // Reading the interface tables is quick, but it is file I/O all the same: keep it off the loop.
    std::thread([slot, interfaces] { slot->offer(interfaces.firstPhysical()); }).detach();
    CancelToken stop;
    // When the thread has already answered, no timer is started.
    if (!slot->isSet()) {
        giveUpAfter(&clock, kInterfaceWait, stop, slot);
    }
    auto answer = co_await slot->wait();
    // The first offer has settled the answer; cancelling stops the timer's sleep.
    stop.cancel();
    co_return answer;
}

QCoro::Task<CaptivePortal::Result> CaptivePortal::probe(Options options, Clock& clock, NetworkInterfaces interfaces)
{
    // Cancellation is thrown as an exception, both at the start and after the interface lookup,
    // instead of returning unknown.
    options.token.throwIfCancelled();
    std::optional<QString> via;
    if (options.aroundTunnel) {
        via = co_await physicalInterface(std::move(interfaces), clock);
        options.token.throwIfCancelled();
        // Going around the tunnel needs a physical interface; without one the check is not made at
        // all.
        if (!via) {
            co_return Result::unknown;
        }
    }

    const auto first = co_await ask(
        options.host, options.port, options.hostName, path(), via, options.timeout, options.token, clock);
    if (first) {
        const Reply reply = parse(*first);
        const Result answer = classify(reply.status, reply.body);
        // A reply that settles nothing, or no reply at all, falls through to the fallback host.
        if (answer != Result::unknown) {
            co_return answer;
        }
    }

    // The fallback asks for "/" over the same interface and with the same timeout, and only its
    // redirect is judged.
    const auto fallback = co_await ask(options.fallbackHost, options.fallbackPort, options.fallbackHostName,
        QStringLiteral("/"), via, options.timeout, options.token, clock);
    if (!fallback) {
        co_return Result::unknown;
    }
    const Reply reply = parse(*fallback);
    co_return classifyFallback(reply.status, reply.location, options.fallbackOpenLocation);
}

// Anything that does not start with "HTTP/" yields an empty reply with no status, which classifies
// as unknown.
CaptivePortal::Reply CaptivePortal::parse(const QByteArray& data)
{
    const QString text = QString::fromUtf8(data);
    Reply reply;
    if (!text.startsWith(QLatin1String("HTTP/"))) {
        return reply;
    }
    // The body begins after the first blank line, four characters past the separator; without one
    // the whole text is head and the body is empty.
    const qsizetype split = text.indexOf(QLatin1String("\r\n\r\n"));
    const QString head = split < 0 ? text : text.left(split);
    reply.body = split < 0 ? QString() : text.mid(split + 4);

    const QStringList lines = head.split(QLatin1String("\r\n"));
    // The status is the second space-separated field of the first line: "HTTP/1.1 302 Found" gives
    // 302.
    const QStringList fields = lines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() >= 2) {
        reply.status = decimal(fields.at(1));
    }
    // Only the first Location header counts; the name is matched without regard to case, and
    // mid(9) skips the nine characters of "location:".
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i).toLower().startsWith(QLatin1String("location:"))) {
            reply.location = trimSpacesAndTabs(lines.at(i).mid(9));
            break;
        }
    }
    return reply;
}

CaptivePortal::Result CaptivePortal::classify(std::optional<int> status, const QString& body)
{
    // Without a status the reply proves nothing either way.
    if (!status) {
        return Result::unknown;
    }
    // A 200 counts as open only with the success title in its body; any other 200 page is taken as
    // a portal's page.
    if (*status == 200) {
        return body.contains(QLatin1String("<TITLE>Success</TITLE>"), Qt::CaseInsensitive) ? Result::open
                                                                                           : Result::loginNeeded;
    }
    // Any redirect or a 511 means the network stands between the device and the check host.
    if ((*status >= 300 && *status <= 399) || *status == 511) {
        return Result::loginNeeded;
    }
    return Result::unknown;
}

// The fallback is judged by where it redirects rather than by its body.
CaptivePortal::Result CaptivePortal::classifyFallback(
    std::optional<int> status, const std::optional<QString>& location, const QString& openLocation)
{
    if (!status) {
        return Result::unknown;
    }
    if (*status >= 300 && *status <= 399) {
        // With an open location L, the locations L, "L/x", "L?q", "L#f" and "L:443" count as open;
        // L followed by anything else is judged loginNeeded.
        if (location && location->startsWith(openLocation)) {
            // The redirect must lead to the resolver's own address, not to a host whose name
            // merely begins with it ("https://1.1.1.1.portal.example/").
            const QStringView rest = QStringView(*location).mid(openLocation.size());
            if (rest.isEmpty() || rest.startsWith(QLatin1Char('/')) || rest.startsWith(QLatin1Char('?'))
                || rest.startsWith(QLatin1Char('#')) || rest.startsWith(QLatin1Char(':'))) {
                return Result::open;
            }
        }
        return Result::loginNeeded;
    }
    // A 200 or 511 from the fallback is taken as a portal answering in its place.
    if (*status == 200 || *status == 511) {
        return Result::loginNeeded;
    }
    return Result::unknown;
}
