#pragma once

#include <QString>

#include <optional>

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

    struct Confirmed;

    friend bool operator==(const OtherVPN& a, const OtherVPN& b) = default;
};

// The memory of the previous sample, so that a sighting counts only when two checks in a row
// agree.
struct OtherVPN::Confirmed
{
    std::optional<OtherVPN> last;
};
