/*
 * Decides from one NetworkSample whether a foreign tunnel carries the machine's wide traffic, and
 * names it when the connection list allows. Confirmed then filters these single answers so that
 * only two equal answers in a row are passed on. detect() keeps no state; Confirmed keeps only the
 * previous answer.
 */
#include "tunnel/OtherVPN.h"

#include "tunnel/NetworkSample.h"

#include <QSet>

const QString OtherVPN::ownAddress = QStringLiteral("172.19.0.1");

QString OtherVPN::displayName() const
{
    return name.value_or(QStringLiteral("Another VPN"));
}

namespace {

// 224 to 239 in the first octet: multicast, which a VPN does not take over.
bool isMulticast(const QString& destination)
{
    const QString first = destination.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('/'), 0, 0);
    bool ok = false;
    const int octet = first.toInt(&ok, 10);
    return ok && octet >= 224 && octet <= 239;
}

} // namespace

std::optional<OtherVPN> OtherVPN::detect(const NetworkSample& sample)
{
    QSet<QString> tunnels;
    QSet<QString> own;
    for (const auto& link : sample.interfaces) {
        if (link.tunnel) {
            tunnels.insert(link.name);
        }
        if (link.addresses.contains(ownAddress)) {
            own.insert(link.name);
        }
    }

    bool seen = false;
    for (const auto& route : sample.routes) {
        // Narrow routes (a company's subnet through a split tunnel) leave the traffic alone.
        if (route.prefixLength < 0 || route.prefixLength > 8 || isMulticast(route.destination)) {
            continue;
        }
        // An interface holding ownAddress is excluded even when it is a tunnel, so the
        // application's own tunnel is not reported as another VPN.
        if (tunnels.contains(route.device) && !own.contains(route.device)) {
            seen = true;
            break;
        }
    }
    if (!seen) {
        return std::nullopt;
    }

    OtherVPN vpn;
    const NetworkSample::Service* only = nullptr;
    int connected = 0;
    for (const auto& service : sample.services) {
        if (service.connected) {
            ++connected;
            only = &service;
        }
    }
    // With none or several connected services the name stays absent; `only` is set whenever the
    // count is 1, so reading it here is sound.
    if (connected == 1 && !only->name.isEmpty()) {
        vpn.name = only->name;
    }
    return vpn;
}

std::optional<OtherVPN> OtherVPN::Confirmed::update(const std::optional<OtherVPN>& sample)
{
    std::optional<OtherVPN> confirmed;
    // Example: samples A, A give A on the second call; A, none, A give nothing each time; an
    // absent sample is never confirmed.
    if (sample && last && *sample == *last) {
        confirmed = sample;
    }
    last = sample;
    return confirmed;
}
