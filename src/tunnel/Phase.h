#pragma once

#include <QString>

#include <optional>

// What the tunnel is doing, as the model last observed it. Two phases are equal when their kind
// and every payload are equal.
class Phase
{
public:
    enum class Kind {
        Connected, // the last probe through the tunnel succeeded
        BlockedByVPN, // another VPN carries the traffic; text() is its display name
        Failed, // the helper reports an error; text() is its message
        NeedsProfile, // no helper is installed
        Off, // switched off
        Starting, // switched on and not yet connected
        Reconnecting, // probes fail and recovery is under way
        BlockedByWarp, // Cloudflare WARP is connected
        TurnedOff, // switched off because the server stopped answering
    };

    // The initial phase: off.
    Phase() = default;

    static Phase connected(int latencyMs, std::optional<QString> via);
    static Phase blockedByVPN(QString name);
    static Phase failed(QString message);
    static Phase needsProfile() { return Phase(Kind::NeedsProfile); }
    static Phase off() { return Phase(Kind::Off); }
    static Phase starting() { return Phase(Kind::Starting); }
    static Phase reconnecting() { return Phase(Kind::Reconnecting); }
    static Phase blockedByWarp() { return Phase(Kind::BlockedByWarp); }
    static Phase turnedOff() { return Phase(Kind::TurnedOff); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool is(Kind kind) const { return m_kind == kind; }
    // Connected only: the measured latency and the name of the protocol in use.
    [[nodiscard]] int latencyMs() const { return m_latencyMs; }
    [[nodiscard]] const std::optional<QString>& via() const { return m_via; }
    // BlockedByVPN: the other VPN's display name; Failed: the message.
    [[nodiscard]] const QString& text() const { return m_text; }

    friend bool operator==(const Phase& a, const Phase& b) = default;

private:
    explicit Phase(Kind kind)
        : m_kind(kind)
    {
    }

    Kind m_kind = Kind::Off;
    int m_latencyMs = 0;
    std::optional<QString> m_via;
    QString m_text;
};
