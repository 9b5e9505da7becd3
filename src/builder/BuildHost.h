#pragma once

#include "platform/CancelToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// The builder's view of the tunnel side: it installs and switches on the profile of a new
// server, reports whether the tunnel connected, and says what would keep a tunnel from working.
// The tunnel model implements it. The builder holds its host weakly (through Weak), so a host may
// go at any time and the builder never keeps it alive. Main thread only.
class BuildHost
{
public:
    BuildHost();
    virtual ~BuildHost();
    BuildHost(const BuildHost&) = delete;
    BuildHost& operator=(const BuildHost&) = delete;

    // Installs the profile (the server profile's JSON) and switches the tunnel on with it.
    // Throws Cancelled when the user dismissed the administrator prompt, any other
    // std::exception with user text when it failed.
    virtual QCoro::Task<> activate(QByteArray profile) = 0;
    // True as soon as the tunnel reports connected within `seconds`; false at the deadline or
    // once `token` is cancelled.
    virtual QCoro::Task<bool> waitUntilConnected(double seconds, CancelToken token) = 0;
    // The profile the tunnel runs now.
    [[nodiscard]] virtual std::optional<QByteArray> currentProfile() const = 0;
    // Whether the bytes are a usable server profile.
    [[nodiscard]] virtual bool isValidProfile(const QByteArray& profile) const = 0;
    // Cloudflare WARP runs and blocks the tunnel.
    [[nodiscard]] virtual bool warpBlocking() const = 0;
    // The name of another VPN that carries the machine's traffic.
    [[nodiscard]] virtual std::optional<QString> otherVPNBlocking() const;
    // The text of the administrator prompt that switching the tunnel on needs; also shown when
    // the user dismissed that prompt.
    [[nodiscard]] virtual QString permissionMessage() const = 0;
    // When the tunnel is switched on but not working: switches it off, marks it paused and
    // returns once it has stopped; otherwise returns at once.
    virtual QCoro::Task<> pauseBrokenTunnel();
    // Such a pause is in force.
    [[nodiscard]] virtual bool tunnelPaused() const;
    // If a pause is in force: clears it and switches the tunnel back on.
    virtual void endTunnelPause();

    // A reference that turns null when the host goes.
    class Weak
    {
    public:
        Weak() = default;
        explicit Weak(BuildHost* host);
        // The host, or null when there is none or it has gone.
        [[nodiscard]] BuildHost* get() const;

    private:
        std::weak_ptr<BuildHost* const> m_anchor;
    };

private:
    // Lives exactly as long as the host; Weak watches it.
    std::shared_ptr<BuildHost* const> m_anchor;
};
