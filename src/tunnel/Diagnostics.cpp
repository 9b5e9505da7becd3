/*
 * Builds the plain-text diagnostics report and a copy of it with secrets hidden. text() turns each
 * field into one labelled line, with a fallback word for every empty or absent value, and joins
 * the lines with line feeds. withoutSecrets() first drops every secret shorter than four
 * characters. It then passes the text fields it lists, and each protocol name, through blank().
 * currentSystemName() and currentSystem() read QSysInfo for the system fields. To get a report
 * with secrets hidden, call withoutSecrets() first and text() on the copy it returns.
 */
#include "tunnel/Diagnostics.h"

#include "platform/Brand.h"

#include <QLocale>
#include <QSysInfo>
#include <QTimeZone>

namespace {

const QString hidden = QStringLiteral("[hidden]");

// Replaces the secrets in list order, each in any letter case; an empty list returns the text
// unchanged.
QString blank(QString text, const QStringList& secrets)
{
    // A UUID, short ID or hex secret may come back in the other letter case (a tool that prints
    // it upper-cased, a status line that lower-cases it) and is the same secret.
    for (const QString& secret : secrets) {
        text.replace(secret, hidden, Qt::CaseInsensitive);
    }
    return text;
}

// An absent value stays absent rather than becoming an empty text.
std::optional<QString> blank(const std::optional<QString>& text, const QStringList& secrets)
{
    if (!text) {
        return std::nullopt;
    }
    return blank(*text, secrets);
}

} // namespace

QString Diagnostics::text() const
{
    // A fixed locale, so the time reads the same whatever the user's settings.
    const QString time = QLocale::c().toString(date.toTimeZone(QTimeZone::utc()), QStringLiteral("yyyy-MM-dd HH:mm"))
        + QStringLiteral(" UTC");

    // QMap iterates in key order, so the speeds are listed alphabetically by protocol name, as in
    // "a 12 ms, b 30 ms".
    QStringList speeds;
    for (auto it = protocols.cbegin(); it != protocols.cend(); ++it) {
        speeds.append(it.key() + QLatin1Char(' ') + QString::number(it.value()) + QStringLiteral(" ms"));
    }

    // For example "wlan0, IPv4 yes, IPv6 no, DNS none" when no DNS servers are known.
    const QString net = network.primary.value_or(QStringLiteral("no primary interface")) + QStringLiteral(", IPv4 ")
        + (network.ipv4 ? QStringLiteral("yes") : QStringLiteral("no")) + QStringLiteral(", IPv6 ")
        + (network.ipv6 ? QStringLiteral("yes") : QStringLiteral("no")) + QStringLiteral(", DNS ")
        + (network.dns.isEmpty() ? QStringLiteral("none") : network.dns.join(QStringLiteral(", ")));

    const QStringList lines {
        Brand::name + QStringLiteral(" diagnostics"),
        QStringLiteral("Time: ") + time,
        QStringLiteral("App: ") + app,
        systemName + QStringLiteral(": ") + system,
        QStringLiteral("Helper: ") + helper,
        QStringLiteral("Tunnel: ") + tunnel,
        QStringLiteral("Last error: ") + lastError.value_or(QStringLiteral("none")),
        QStringLiteral("Speed tests: ")
            + (speeds.isEmpty() ? QStringLiteral("none (tunnel off or not answering)")
                                : speeds.join(QStringLiteral(", "))),
        QStringLiteral("Server: ") + server.value_or(QStringLiteral("none")),
        QStringLiteral("Cloudflare WARP: ")
            + (warp ? QStringLiteral("connected (blocks the tunnel)") : QStringLiteral("not connected")),
        QStringLiteral("Other VPN: ")
            + (otherVPN ? *otherVPN + QStringLiteral(" (carries all traffic)") : QStringLiteral("none")),
        QStringLiteral("Wi-Fi sign-in: ") + wifiLogin.value_or(QStringLiteral("not needed")),
        QStringLiteral("Network: ") + net,
    };
    return lines.join(QLatin1Char('\n'));
}

Diagnostics Diagnostics::withoutSecrets(const QStringList& secrets) const
{
    QStringList kept;
    // The length test counts UTF-16 code units: "abc" is dropped and "abcd" is kept.
    for (const QString& secret : secrets) {
        // A short value would blank ordinary words and numbers, and guards nothing.
        if (secret.size() >= 4) {
            kept.append(secret);
        }
    }
    // The copy starts as an exact duplicate, so date, warp and the rest of network are kept
    // unchanged.
    Diagnostics copy = *this;
    copy.app = blank(app, kept);
    copy.system = blank(system, kept);
    copy.helper = blank(helper, kept);
    copy.tunnel = blank(tunnel, kept);
    copy.lastError = blank(lastError, kept);
    // The map is rebuilt because keys cannot be changed in place; two names that blank to the same
    // text become one entry holding the later value.
    QMap<QString, int> protocolsKept;
    for (auto it = protocols.cbegin(); it != protocols.cend(); ++it) {
        protocolsKept.insert(blank(it.key(), kept), it.value());
    }
    copy.protocols = protocolsKept;
    copy.server = blank(server, kept);
    copy.otherVPN = blank(otherVPN, kept);
    copy.wifiLogin = blank(wifiLogin, kept);
    copy.network.primary = blank(network.primary, kept);
    return copy;
}

QString Diagnostics::currentSystemName()
{
    const QString kernel = QSysInfo::kernelType();
    // QSysInfo reports kernel types in lower case, as in "linux".
    if (kernel == QLatin1String("linux")) {
        return QStringLiteral("Linux");
    }
    // Other kernel types get a capital first letter ("darwin" becomes "Darwin"); an empty type
    // gives "System".
    return kernel.isEmpty() ? QStringLiteral("System") : kernel.left(1).toUpper() + kernel.mid(1);
}

QString Diagnostics::currentSystem()
{
    return QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
}
