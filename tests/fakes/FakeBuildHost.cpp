/*
 * Each call records itself in the public fields and answers from them. While holdPause() is set,
 * pauseBrokenTunnel() parks on a one-shot slot, and releasePause() clears the hold and wakes every
 * parked call.
 */
#include "fakes/FakeBuildHost.h"

#include "platform/OnceSlot.h"

#include <QJsonDocument>

void FakeBuildHost::releasePause()
{
    m_holdPause = false;
    // The list is emptied before any slot is offered, so each parked call is woken exactly once.
    const auto waiting = std::exchange(m_pauses, {});
    for (const auto& slot : waiting) {
        slot->offer(true);
    }
}

QCoro::Task<> FakeBuildHost::activate(QByteArray bytes)
{
    activated.append(bytes);
    if (activateFailure) {
        // The bytes are recorded before throwing, so a failed attempt still shows in `activated`
        // but leaves `profile` unchanged.
        std::rethrow_exception(activateFailure);
    }
    profile = bytes;
    co_return;
}

QCoro::Task<bool> FakeBuildHost::waitUntilConnected(double seconds, CancelToken token)
{
    connectWaits.append(seconds);
    // A cancelled token answers false even when `connects` is true.
    co_return connects && !token.isCancelled();
}

std::optional<QByteArray> FakeBuildHost::currentProfile() const
{
    return profile;
}

bool FakeBuildHost::isValidProfile(const QByteArray& bytes) const
{
    if (validator) {
        return validator(bytes);
    }
    return QJsonDocument::fromJson(bytes).isObject();
}

bool FakeBuildHost::warpBlocking() const
{
    return warp;
}

std::optional<QString> FakeBuildHost::otherVPNBlocking() const
{
    return otherVPN;
}

QString FakeBuildHost::permissionMessage() const
{
    return permission;
}

QCoro::Task<> FakeBuildHost::pauseBrokenTunnel()
{
    ++pauseCalls;
    if (m_holdPause) {
        auto slot = OnceSlot<bool>::make();
        m_pauses.append(slot);
        co_await slot->wait();
    }
    // Only a broken tunnel becomes paused, and the flag is cleared, so a second call changes
    // nothing.
    if (broken) {
        broken = false;
        paused = true;
    }
}

bool FakeBuildHost::tunnelPaused() const
{
    return paused;
}

void FakeBuildHost::endTunnelPause()
{
    ++endPauseCalls;
    paused = false;
}
