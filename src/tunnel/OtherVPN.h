#pragma once

#include <QString>

#include <optional>

struct NetworkSample;

// Another VPN seen carrying the machine's traffic. Two values are equal when their names are
// (both absent included).
struct OtherVPN
{
    // The VPN service's name as the system lists it; absent when it cannot be told.
    std::optional<QString> name;

    // The name, or "Another VPN" when it is not known.
    [[nodiscard]] QString displayName() const;

    // The address the helper gives the tunnel's own interface; an interface holding it is ours.
    static const QString ownAddress;

    // Another VPN carries the traffic when a wide route (a default route, or one covering at
    // least a /8, multicast ranges aside) leads into a tunnel device that does not hold our own
    // address. It is named after the one connected VPN service, when exactly one is listed.
    static std::optional<OtherVPN> detect(const NetworkSample& sample);

    struct Confirmed;

    friend bool operator==(const OtherVPN& a, const OtherVPN& b) = default;
};

// The memory of the previous sample, so that a sighting counts only when two checks in a row
// agree.
struct OtherVPN::Confirmed
{
    std::optional<OtherVPN> last;

    // The sample when it equals the previous one, else absent; the sample is remembered either
    // way.
    std::optional<OtherVPN> update(const std::optional<OtherVPN>& sample);
};
