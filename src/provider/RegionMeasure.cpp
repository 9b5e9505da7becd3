#include "provider/Region.h"

#include "provider/TCPProbe.h"

#include <chrono>

QCoro::Task<std::optional<double>> Region::measure(
    Region region, Clock& clock, NetworkInterfaces interfaces, std::optional<QString> via, CancelToken token)
{
    return measure(
        std::move(region), [token](QString host) { return TCPProbe::address(std::move(host), token); },
        [clock = &clock, interfaces, via, token](QString address) {
            // The resolved address, not the name, so the timing holds no name resolution.
            return TCPProbe::connectTime(
                *clock, interfaces, std::move(address), 443, std::chrono::seconds(2), via, token);
        });
}

QCoro::Task<std::optional<double>> Region::measure(Region region, Resolve resolve, Connect connect)
{
    const auto address = co_await resolve(region.testHost);
    if (!address) {
        co_return std::nullopt;
    }
    std::optional<double> best;
    // One after the other: side by side they would queue behind each other and measure the queue.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto time = co_await connect(*address);
        if (time && (!best || *time < *best)) {
            best = time;
        }
    }
    co_return best;
}
