/*
 * Collects the default-route interfaces and DNS servers from three text files found under a root
 * folder. text() reads each file and gives empty text when the file is missing. The static parsers
 * take plain text, so tests can feed them strings directly, and empty text yields no route and no
 * servers. read() combines their results, preferring the IPv4 default route's interface as the
 * primary one.
 */
#include "platform/NetworkFacts.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

namespace {

// Route flags of the kernel's tables.
constexpr unsigned routeUp = 0x0001;
// An up route that also carries the reject flag sends nothing anywhere, so both parsers skip it.
constexpr unsigned routeReject = 0x0200;

// The files are tiny; a larger one is not what it claims to be.
constexpr qint64 readLimit = 1 << 20;

} // namespace

NetworkFacts::NetworkFacts(QString root)
    : m_root(std::move(root))
{
}

QString NetworkFacts::text(const QString& relative) const
{
    // Adding a missing slash lets both "/" and "/tmp/tree" serve as the root: "/" +
    // "proc/net/route" gives "/proc/net/route".
    QString path = m_root;
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    // The kernel's tables report no size, so the file is read to its end (or the limit).
    QFile file(path + relative);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Bytes past readLimit are ignored, and a read that fails after the open gives empty text,
    // which parses as no facts.
    return QString::fromUtf8(file.read(readLimit));
}

NetworkFacts::Facts NetworkFacts::read() const
{
    Facts facts;
    const auto v4 = defaultRouteIPv4(text(QStringLiteral("proc/net/route")));
    const auto v6 = defaultRouteIPv6(text(QStringLiteral("proc/net/ipv6_route")));
    // For example, with no IPv4 default route and an IPv6 one on wlan0, primary is wlan0, ipv4 is
    // false and ipv6 is true.
    facts.primary = v4 ? v4 : v6;
    facts.ipv4 = v4.has_value();
    facts.ipv6 = v6.has_value();
    facts.dns = nameservers(text(QStringLiteral("etc/resolv.conf")));
    return facts;
}

std::optional<QString> NetworkFacts::defaultRouteIPv4(const QString& procNetRoute)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT, hexadecimal fields.
    std::optional<QString> best;
    qulonglong bestMetric = 0;
    const QStringList lines = procNetRoute.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Starting at 1 skips the first line of the table, which holds the column titles.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (fields.size() < 8) {
            continue;
        }
        bool ok = true;
        const qulonglong destination = fields[1].toULongLong(&ok, 16);
        bool flagsOk = true;
        const unsigned flags = fields[3].toUInt(&flagsOk, 16);
        bool metricOk = true;
        // The metric column is decimal, unlike the hexadecimal destination, flags and mask
        // columns.
        const qulonglong metric = fields[6].toULongLong(&metricOk, 10);
        bool maskOk = true;
        const qulonglong mask = fields[7].toULongLong(&maskOk, 16);
        // A default route has both destination and mask equal to zero. Lines that fail to parse,
        // are not up, or are reject routes are skipped.
        if (!ok || !flagsOk || !metricOk || !maskOk || destination != 0 || mask != 0 || !(flags & routeUp)
            || (flags & routeReject)) {
            continue;
        }
        // The strict comparison keeps the earlier line on a tie; default routes via eth0 with
        // metric 100 and wlan0 with metric 600 give eth0.
        if (!best || metric < bestMetric) {
            best = fields[0];
            bestMetric = metric;
        }
    }
    return best;
}

std::optional<QString> NetworkFacts::defaultRouteIPv6(const QString& ipv6Route)
{
    // dest prefix source prefix next-hop metric refcnt use flags device, hexadecimal fields.
    std::optional<QString> best;
    qulonglong bestMetric = 0;
    // This table has no title line. A default route has a destination of 32 zero hex digits and a
    // prefix length of "00".
    const QString zero(32, QLatin1Char('0'));
    for (const QString& line : ipv6Route.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (fields.size() < 10) {
            continue;
        }
        bool metricOk = true;
        // Unlike the IPv4 table, this table writes the metric in hexadecimal.
        const qulonglong metric = fields[5].toULongLong(&metricOk, 16);
        bool flagsOk = true;
        const unsigned flags = fields[8].toUInt(&flagsOk, 16);
        // Default routes on "lo" are excluded even when they are up and not marked reject.
        if (fields[0] != zero || fields[1] != QLatin1String("00") || !metricOk || !flagsOk || !(flags & routeUp)
            || (flags & routeReject) || fields[9] == QLatin1String("lo")) {
            continue;
        }
        if (!best || metric < bestMetric) {
            best = fields[9];
            bestMetric = metric;
        }
    }
    return best;
}

QStringList NetworkFacts::nameservers(const QString& resolvConf)
{
    QStringList servers;
    for (const QString& line : resolvConf.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // Lines that are commented out start with "#" or ";" rather than "nameserver", and a bare
        // "nameserver" with no address has only one field, so neither adds a server.
        if (fields.size() >= 2 && fields[0] == QLatin1String("nameserver")) {
            servers.append(fields[1]);
        }
    }
    return servers;
}

std::optional<QString> NetworkFacts::computerName()
{
    // An empty or all-blank host name gives none rather than an empty string.
    const QString name = QSysInfo::machineHostName().trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}
