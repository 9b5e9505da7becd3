#include "tunnel/NetworkCheck.h"

#include "platform/Clock.h"

using namespace std::chrono_literals;

namespace {

// How long WARP gets to go down before it is asked again.
constexpr auto warpSettle = 2s;

} // namespace

const QString NetworkCheck::warpBackOnText
    = QStringLiteral("WARP turned itself back on. Quit Cloudflare WARP or turn off its auto-connect.");

// Shared with the checks in flight, so that a check outliving its owner finds its tools alive.
struct NetworkCheck::Core
{
    Warp warp;
    NetworkSampler sampler;
    Clock* clock;
    OtherVPN::Confirmed seen;
};

namespace {

QCoro::Task<bool> warpWith(std::shared_ptr<NetworkCheck::Core> core, CancelToken token);
QCoro::Task<std::optional<OtherVPN>> otherVPNWith(
    std::shared_ptr<NetworkCheck::Core> core, bool warpRunning, CancelToken token);
QCoro::Task<bool> disconnectWith(std::shared_ptr<NetworkCheck::Core> core, CancelToken token);

} // namespace

NetworkCheck::NetworkCheck(Warp warp, NetworkSampler sampler, Clock& clock)
    : m_core(std::make_shared<Core>(Core { std::move(warp), std::move(sampler), &clock, {} }))
{
}

QCoro::Task<bool> NetworkCheck::warpConnected(CancelToken token)
{
    return warpWith(m_core, std::move(token));
}

QCoro::Task<std::optional<OtherVPN>> NetworkCheck::otherVPN(bool warpRunning, CancelToken token)
{
    return otherVPNWith(m_core, warpRunning, std::move(token));
}

QCoro::Task<bool> NetworkCheck::disconnectWarp(CancelToken token)
{
    return disconnectWith(m_core, std::move(token));
}

namespace {

QCoro::Task<bool> warpWith(std::shared_ptr<NetworkCheck::Core> core, CancelToken token)
{
    co_return co_await core->warp.isConnected(token);
}

QCoro::Task<std::optional<OtherVPN>> otherVPNWith(
    std::shared_ptr<NetworkCheck::Core> core, bool warpRunning, CancelToken token)
{
    std::optional<OtherVPN> seen;
    if (!warpRunning) {
        auto sampling = core->sampler.sample(token);
        const NetworkSample sample = co_await sampling;
        seen = OtherVPN::detect(sample);
    }
    // While WARP is connected nothing is looked for, and another VPN must be seen twice again
    // once WARP is gone.
    const std::optional<OtherVPN> confirmed = core->seen.update(seen);
    co_return confirmed;
}

QCoro::Task<bool> disconnectWith(std::shared_ptr<NetworkCheck::Core> core, CancelToken token)
{
    co_await core->warp.disconnect(token);
    co_await core->clock->sleep(warpSettle, token);
    co_return co_await core->warp.isConnected(token);
}

} // namespace
