/*
 * Gives the optional tunnel hooks inert defaults, and backs Weak with a shared anchor that dies
 * with the host.
 */
#include "builder/BuildHost.h"

BuildHost::BuildHost()
    : m_anchor(std::make_shared<BuildHost* const>(this))
{
}

BuildHost::~BuildHost() = default;

std::optional<QString> BuildHost::otherVPNBlocking() const
{
    return std::nullopt;
}

QCoro::Task<> BuildHost::pauseBrokenTunnel()
{
    co_return;
}

bool BuildHost::tunnelPaused() const
{
    return false;
}

void BuildHost::endTunnelPause() { }

BuildHost::Weak::Weak(BuildHost* host)
{
    if (host) {
        m_anchor = host->m_anchor;
    }
}

BuildHost* BuildHost::Weak::get() const
{
    // Locking fails once the host's destructor has released its anchor.
    const auto anchor = m_anchor.lock();
    return anchor ? *anchor : nullptr;
}
