/*
 * Tells physical interfaces from virtual ones and finds the device the kernel would route through,
 * in two independent ways. physical() works only from files under the root folder, namely the
 * per-interface entries in sys/class/net and the proc/net/route table, so a fake tree can stand in
 * for the machine. routeTo() asks the live kernel over one netlink routing socket. It first sends
 * an RTM_GETROUTE request for the destination to learn the output interface index, then an
 * RTM_GETLINK request for that index to learn its name, hardware type and driver kind. RouteSocket
 * numbers each request so that answers are matched to the right one, and the helpers build request
 * attributes and walk the attribute lists in the answers.
 */
#include "platform/NetworkInterfaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Reads at most 4096 bytes with surrounding whitespace trimmed, so "up\n" compares equal to "up";
// a file that cannot be opened gives empty bytes, which no check accepts.
QByteArray readSmall(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(4096).trimmed();
}

// One request to the kernel's routing socket and its one answer. Route and link requests are
// handled inside sendmsg(), so the receive finds the answer waiting; the receive time-out only
// guards against a kernel that does not answer at all.
class RouteSocket
{
public:
    // When socket() fails, m_fd stays negative and every ask() returns empty, which callers treat
    // as no route.
    RouteSocket()
        : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE))
    {
        if (m_fd >= 0) {
            // A one-second receive time-out, so recv() fails instead of blocking forever if no
            // answer comes.
            timeval limit { 1, 0 };
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        }
    }
    ~RouteSocket()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    RouteSocket(const RouteSocket&) = delete;
    RouteSocket& operator=(const RouteSocket&) = delete;

    // Sends `request` (a complete netlink message) and gives the payload of the answer of
    // `answerType`; empty when the kernel answered with an error or not at all.
    std::vector<char> ask(nlmsghdr* request, quint16 answerType)
    {
        if (m_fd < 0) {
            return {};
        }
        // Each request gets the next sequence number, so a message left over from an earlier
        // request on the same socket is skipped below.
        request->nlmsg_seq = ++m_sequence;
        sockaddr_nl kernel {};
        kernel.nl_family = AF_NETLINK;
        // The zeroed sockaddr_nl has port 0, which addresses the kernel.
        if (::sendto(m_fd, request, request->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
            return {};
        }
        std::vector<char> buffer(16384);
        // Reads up to 8 datagrams of 16 KiB each before giving up; each datagram may hold several
        // netlink messages.
        for (int reads = 0; reads < 8; ++reads) {
            const ssize_t got = ::recv(m_fd, buffer.data(), buffer.size(), 0);
            if (got <= 0) {
                return {};
            }
            auto remaining = static_cast<int>(got);
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
                 header = NLMSG_NEXT(header, remaining)) {
                if (header->nlmsg_seq != m_sequence) {
                    continue;
                }
                // An error message, which carries the kernel's error code, or a done marker for
                // this sequence means the wanted answer will not come.
                if (header->nlmsg_type == NLMSG_ERROR || header->nlmsg_type == NLMSG_DONE) {
                    return {};
                }
                if (header->nlmsg_type == answerType) {
                    const auto* begin = static_cast<const char*>(NLMSG_DATA(header));
                    // The payload is copied out because the buffer is reused by the next recv()
                    // and freed on return.
                    return std::vector<char>(begin, begin + NLMSG_PAYLOAD(header, 0));
                }
            }
        }
        return {};
    }

private:
    int m_fd;
    quint32 m_sequence = 0;
};

// Appends one route attribute at the aligned end of `message` and grows nlmsg_len to cover it.
// When the attribute would not fit in `capacity`, nothing is written and the request goes out
// without it.
void addAttribute(nlmsghdr* message, std::size_t capacity, unsigned short type, const void* data, std::size_t size)
{
    const auto length = RTA_LENGTH(size);
    // Sizes for a 4-byte IPv4 address: RTA_LENGTH(4) is 8 and already aligned; a 16-byte IPv6
    // address needs 20. Both fit in the 64 spare bytes of outputInterface's buffer.
    if (NLMSG_ALIGN(message->nlmsg_len) + RTA_ALIGN(length) > capacity) {
        return;
    }
    char* at = reinterpret_cast<char*>(message) + NLMSG_ALIGN(message->nlmsg_len);
    rtattr attribute {};
    attribute.rta_type = type;
    attribute.rta_len = static_cast<unsigned short>(length);
    std::memcpy(at, &attribute, sizeof attribute);
    std::memcpy(at + RTA_LENGTH(0), data, size);
    // The new length is the aligned old length plus the aligned attribute, so a later attribute
    // would start at a correctly aligned offset.
    message->nlmsg_len = static_cast<quint32>(NLMSG_ALIGN(message->nlmsg_len) + RTA_ALIGN(length));
}

// Asks the kernel for the route to one host and gives the output interface index from the RTA_OIF
// attribute. It gives none for an address that is neither IPv4 nor IPv6, for a failed or empty
// answer, and for a route with no output interface.
std::optional<int> outputInterface(RouteSocket& socket, const QHostAddress& destination)
{
    // A plain buffer: the attribute is written past the fixed headers.
    alignas(nlmsghdr) char buffer[NLMSG_SPACE(sizeof(rtmsg)) + 64] = {};
    auto* header = reinterpret_cast<nlmsghdr*>(buffer);
    auto* routeRequest = static_cast<rtmsg*>(NLMSG_DATA(header));
    header->nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    header->nlmsg_type = RTM_GETROUTE;
    header->nlmsg_flags = NLM_F_REQUEST;
    if (destination.protocol() == QAbstractSocket::IPv4Protocol) {
        // Route attributes carry addresses in network byte order, while toIPv4Address() gives host
        // order.
        const quint32 address = qToBigEndian(destination.toIPv4Address());
        routeRequest->rtm_family = AF_INET;
        // A full-length prefix (32 bits for IPv4, 128 for IPv6) asks for the route to that single
        // address.
        routeRequest->rtm_dst_len = 32;
        addAttribute(header, sizeof buffer, RTA_DST, &address, sizeof address);
    } else if (destination.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR address = destination.toIPv6Address();
        routeRequest->rtm_family = AF_INET6;
        routeRequest->rtm_dst_len = 128;
        addAttribute(header, sizeof buffer, RTA_DST, address.c, sizeof address.c);
    } else {
        return std::nullopt;
    }

    const std::vector<char> answer = socket.ask(header, RTM_NEWROUTE);
    if (answer.size() < NLMSG_ALIGN(sizeof(rtmsg))) {
        return std::nullopt;
    }
    // The attributes follow the aligned rtmsg header, so their byte count is what remains of the
    // payload after it.
    int remaining = static_cast<int>(answer.size() - NLMSG_ALIGN(sizeof(rtmsg)));
    const auto* route = reinterpret_cast<const rtmsg*>(answer.data());
    for (const auto* attribute = RTM_RTA(route); RTA_OK(attribute, remaining);
         attribute = RTA_NEXT(attribute, remaining)) {
        // The payload size is checked before copying, so a truncated attribute is not read past
        // its end.
        if (attribute->rta_type == RTA_OIF && RTA_PAYLOAD(attribute) >= sizeof(int)) {
            int index = 0;
            std::memcpy(&index, RTA_DATA(attribute), sizeof index);
            return index;
        }
    }
    return std::nullopt;
}

// What routeTo needs to know about one interface: its name, its hardware type (an ARPHRD value)
// and its driver kind, such as "tun" or "wireguard", which stays empty when the kernel reports
// none.
struct Link
{
    QString name;
    unsigned short type = 0;
    QByteArray kind;
};

// Looks up one interface by index. It gives none when the kernel answers with an error, for
// example because the index no longer exists, or does not answer at all.
std::optional<Link> linkInfo(RouteSocket& socket, int index)
{
    struct
    {
        nlmsghdr header;
        ifinfomsg link;
    } request {};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.link.ifi_family = AF_UNSPEC;
    request.link.ifi_index = index;

    const std::vector<char> answer = socket.ask(&request.header, RTM_NEWLINK);
    if (answer.size() < NLMSG_ALIGN(sizeof(ifinfomsg))) {
        return std::nullopt;
    }
    const auto* info = reinterpret_cast<const ifinfomsg*>(answer.data());
    Link link;
    link.type = info->ifi_type;
    int remaining = static_cast<int>(answer.size() - NLMSG_ALIGN(sizeof(ifinfomsg)));
    for (const auto* attribute = IFLA_RTA(info); RTA_OK(attribute, remaining);
         attribute = RTA_NEXT(attribute, remaining)) {
        if (attribute->rta_type == IFLA_IFNAME) {
            link.name = QString::fromUtf8(static_cast<const char*>(RTA_DATA(attribute)));
        } else if (attribute->rta_type == IFLA_LINKINFO) {
            // The link info attribute nests further attributes inside its payload, so the walk
            // continues within that payload.
            int inner = static_cast<int>(RTA_PAYLOAD(attribute));
            for (const auto* nested = static_cast<const rtattr*>(RTA_DATA(attribute)); RTA_OK(nested, inner);
                 nested = RTA_NEXT(nested, inner)) {
                if (nested->rta_type == IFLA_INFO_KIND) {
                    link.kind = QByteArray(static_cast<const char*>(RTA_DATA(nested))).trimmed();
                }
            }
        }
    }
    return link;
}

} // namespace

NetworkInterfaces::NetworkInterfaces(QString root)
    : m_root(std::move(root))
{
}

QStringList NetworkInterfaces::physical() const
{
    const QDir net(m_root + QStringLiteral("/sys/class/net"));
    struct Candidate
    {
        int index;
        QString name;
    };
    std::vector<Candidate> candidates;
    for (const QString& name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        if (isPhysical(name)) {
            // A missing or unreadable ifindex file reads as 0, which sorts that interface first
            // among the candidates.
            const int index = readSmall(net.filePath(name + QStringLiteral("/ifindex"))).toInt();
            candidates.push_back({ index, name });
        }
    }
    // The stable sort keeps directory order among equal indexes, so the result is repeatable.
    std::stable_sort(
        candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.index < b.index; });
    QStringList names;
    for (const Candidate& candidate : candidates) {
        names.append(candidate.name);
    }
    // Interfaces that carry a default route lead, best metric first: when a VPN has taken the
    // main default route, the physical interface with the next one is where traffic would go.
    QStringList ordered;
    // For example, with candidates eth0 (index 2) and wlan0 (index 3) and default routes tun0 at
    // metric 50 and wlan0 at metric 600, tun0 is not a candidate and is skipped. The result is
    // wlan0 followed by eth0.
    for (const QString& device : defaultRouteDevices()) {
        // removeOne() both confirms the route's device is physical and keeps it from appearing
        // again in the remaining names.
        if (names.removeOne(device)) {
            ordered.append(device);
        }
    }
    return ordered + names;
}

std::optional<QString> NetworkInterfaces::firstPhysical() const
{
    const QStringList names = physical();
    if (names.isEmpty()) {
        return std::nullopt;
    }
    return names.first();
}

// Each check reads one entry of the interface's sysfs folder under the root, and a missing or
// unreadable entry makes the interface count as not physical.
bool NetworkInterfaces::isPhysical(const QString& name) const
{
    const QString dir = m_root + QStringLiteral("/sys/class/net/") + name + QLatin1Char('/');
    const auto exists = [&dir](const char* entry) { return QFileInfo::exists(dir + QLatin1String(entry)); };

    // Wi-Fi and wired Ethernet both present themselves as Ethernet; only a bus device behind
    // the interface tells a real card from a veth end, a bridge or a tap.
    if (readSmall(dir + QStringLiteral("type")) != "1" || !exists("device")) {
        // Type 1 is ARPHRD_ETHER, and "device" is the link to the underlying bus device, which
        // virtual interfaces lack.
        return false;
    }
    // tun_flags marks a tun or tap device, bridge marks a bridge itself, and master marks a port
    // enslaved to a bridge or bond.
    if (exists("tun_flags") || exists("bridge") || exists("master")) {
        return false;
    }
    const QByteArray uevent = readSmall(dir + QStringLiteral("uevent"));
    if (uevent.contains("DEVTYPE=wwan")) {
        return false;
    }
    bool ok = false;
    // The flags file holds a hexadecimal number, and an interface that is administratively down
    // fails here even when it has a card.
    const uint flags = readSmall(dir + QStringLiteral("flags")).toUInt(&ok, 16);
    if (!ok || (flags & IFF_UP) == 0) {
        return false;
    }
    // A wired port without a cable, or Wi-Fi not associated, is down at the link layer.
    const QByteArray state = readSmall(dir + QStringLiteral("operstate"));
    // Only "up" and "unknown" pass; every other operstate, and an unreadable one, counts as not
    // physical.
    return state == "up" || state == "unknown";
}

QStringList NetworkInterfaces::defaultRouteDevices() const
{
    QFile file(m_root + QStringLiteral("/proc/net/route"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    struct Entry
    {
        qint64 metric;
        QString device;
    };
    std::vector<Entry> entries;
    // The first line holds the column titles and is discarded unread.
    file.readLine(); // the column titles
    while (!file.atEnd()) {
        // simplified() turns runs of tabs and spaces into single spaces, so split(' ') yields one
        // field per column.
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        if (fields.size() < 8) {
            continue;
        }
        bool ok = false;
        const uint flags = fields[3].toUInt(&ok, 16);
        // Both destination and mask must be all zero, and flag bit 0x1 (up, as routeUp in
        // NetworkFacts) must be set.
        if (fields[1] != "00000000" || fields[7] != "00000000" || !ok || (flags & 0x1) == 0) {
            continue;
        }
        // The metric column is decimal; a value that fails to parse becomes 0 and sorts first.
        entries.push_back({ fields[6].toLongLong(), QString::fromUtf8(fields[0]) });
    }
    std::stable_sort(
        entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.metric < b.metric; });
    QStringList devices;
    for (const Entry& entry : entries) {
        // After the sort, the first entry seen for a device is its best metric, so later
        // duplicates are dropped.
        if (!devices.contains(entry.device)) {
            devices.append(entry.device);
        }
    }
    return devices;
}

std::optional<NetworkInterfaces::Route> NetworkInterfaces::routeTo(const QHostAddress& destination)
{
    // One socket serves both requests, and its sequence numbers keep the route answer apart from
    // the link answer.
    RouteSocket socket;
    const auto index = outputInterface(socket, destination);
    if (!index) {
        return std::nullopt;
    }
    Route route;
    route.index = *index;
    const auto link = linkInfo(socket, *index);
    if (!link) {
        // The device vanished between the two answers; treat the path as unusable.
        route.tunnel = true;
        return route;
    }
    route.device = link->name;
    // Any hardware type other than Ethernet or loopback (for example PPP or the IP tunnel types)
    // counts as a tunnel. An Ethernet-type device is still caught by its driver kind "tun" or
    // "wireguard".
    const bool ordinaryType = link->type == ARPHRD_ETHER || link->type == ARPHRD_LOOPBACK;
    route.tunnel = !ordinaryType || link->kind == "tun" || link->kind == "wireguard";
    return route;
}
