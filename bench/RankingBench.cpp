// Ranking the provider's locations: every usable location is measured side by side, so the wait
// should be that of the slowest location alone, and the ranking must hold while the event loop
// is busy with other work. Paths of 20 to 250 ms are emulated in network namespaces.
//
// Budgets: all at once within 1.1 times the slowest location alone, for 4, 12 and 32 locations;
// ranked in the order of the paths' round trips, quiet and with 8 ms of work every 40 ms on the
// loop. Printed beside them: how far each connect time is from its path's round trip, and what a
// connect timed by the event loop (when the loop noticed it) would have made of it under load.
#include "DelayedPaths.h"

#include "builder/LocationChoice.h"
#include "platform/LiveServices.h"
#include "provider/Region.h"
#include "provider/TCPProbe.h"

#include <QCoreApplication>
#include <QCoroAbstractSocket>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

using namespace std::chrono_literals;

namespace {

constexpr double ratioBudget = 1.1;

template <typename T> T finish(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    auto driver = [](QCoro::Task<T> task, std::optional<T>* result, QEventLoop* loop) -> QCoro::Task<> {
        result->emplace(co_await task);
        loop->quit();
    }(std::move(task), &result, &loop);
    if (!result) {
        loop.exec();
    }
    return std::move(*result);
}

LiveServices& services()
{
    static LiveServices live;
    return live;
}

double since(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The location measure as the application makes it: the best of three connects to port 443.
MeasureLatency kernelTimed()
{
    return [](Region region, CancelToken token) {
        return Region::measure(
            std::move(region), [](QString host) -> QCoro::Task<std::optional<QString>> { co_return host; },
            [token](QString address) {
                return TCPProbe::connectTime(
                    services().clock(), services().interfaces(), std::move(address), 443, 2s, std::nullopt, token);
            });
    };
}

// The same with each connect timed from start until the event loop saw it complete.
MeasureLatency loopTimed()
{
    return [](Region region, CancelToken) {
        return Region::measure(
            std::move(region), [](QString host) -> QCoro::Task<std::optional<QString>> { co_return host; },
            [](QString address) -> QCoro::Task<std::optional<double>> {
                QTcpSocket socket;
                QElapsedTimer timer;
                timer.start();
                socket.connectToHost(address, 443);
                const bool connected = co_await qCoro(socket).waitForConnected(2000);
                if (!connected) {
                    co_return std::nullopt;
                }
                co_return since(timer);
            });
    };
}

// 8 ms of work every 40 ms on the loop, as an animation might do.
class LoopLoad
{
public:
    LoopLoad()
    {
        m_timer.setInterval(40);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            QElapsedTimer busy;
            busy.start();
            while (busy.nsecsElapsed() < 8'000'000) { }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

struct Round
{
    double slowestAlone = 0;
    double allAtOnce = 0;
    bool rankedRight = false;
    // Milliseconds between a location's figure and its path's round trip, the worst one.
    double worstError = 0;
    double worstLoopTimedError = 0;
    bool loopTimedRankedRight = false;
};

double worstError(const QList<Region>& regions, const Latencies& latencies, const QList<double>& trips)
{
    double worst = 0;
    for (int i = 0; i < regions.size(); ++i) {
        const auto measured = latencies.constFind(regions[i].id);
        worst = std::max(worst, measured == latencies.cend() ? INFINITY : std::abs(*measured - trips[i]));
    }
    return worst;
}

Round measure(const QList<Region>& regions, const QList<double>& trips, bool loaded, bool alone)
{
    QList<Region> expected = regions;
    std::stable_sort(expected.begin(), expected.end(),
        [&](const Region& a, const Region& b) { return trips[regions.indexOf(a)] < trips[regions.indexOf(b)]; });

    std::unique_ptr<LoopLoad> load;
    if (loaded) {
        load = std::make_unique<LoopLoad>();
    }
    Round round;
    if (alone) {
        for (const Region& region : regions) {
            QElapsedTimer timer;
            timer.start();
            finish(kernelTimed()(region, CancelToken()));
            round.slowestAlone = std::max(round.slowestAlone, since(timer));
        }
    }
    QElapsedTimer timer;
    timer.start();
    const Latencies latencies = finish(LocationChoice::measureAll(regions, kernelTimed(), CancelToken()));
    round.allAtOnce = since(timer);
    round.rankedRight = Region::ranked(regions, latencies) == expected;
    round.worstError = worstError(regions, latencies, trips);
    if (loaded) {
        const Latencies byLoop = finish(LocationChoice::measureAll(regions, loopTimed(), CancelToken()));
        round.loopTimedRankedRight = Region::ranked(regions, byLoop) == expected;
        round.worstLoopTimedError = worstError(regions, byLoop, trips);
    }
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool withinBudget = true;
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    const QByteArray machineLoad
        = loadAverage.open(QIODevice::ReadOnly) ? loadAverage.readAll().split(' ').value(0) : QByteArray("?");
    std::printf("Ranking locations over emulated paths of 20 to 250 ms (machine load %s)\n\n", machineLoad.constData());
    std::printf("%9s %18s %17s %7s %7s %16s\n", "locations", "slowest alone ms", "all at once ms", "ratio", "ranked",
        "worst error ms");
    QList<std::pair<QList<Region>, QList<double>>> sets;
    for (const int count : { 4, 12, 32 }) {
        // Evenly spread round trips, handed out in a fixed shuffled order so that table order
        // and ranked order differ.
        QList<double> trips;
        for (int i = 0; i < count; ++i) {
            trips.append(20.0 + 230.0 * i / (count - 1));
        }
        std::mt19937 shuffle(count);
        std::shuffle(trips.begin(), trips.end(), shuffle);
        QList<std::chrono::microseconds> roundTrips;
        QList<Region> regions;
        for (int i = 0; i < count; ++i) {
            roundTrips.append(std::chrono::microseconds(qint64(trips[i] * 1000)));
            regions.append(Region {
                QStringLiteral("b%1").arg(i), QStringLiteral("Bench %1").arg(i), DelayedPaths::peer(i).toString() });
        }
        DelayedPaths paths(roundTrips);
        if (!paths.error().isEmpty()) {
            std::fprintf(stderr, "cannot run: %s\n", qPrintable(paths.error()));
            return 2;
        }
        // A first connect to each path warms the kernel's neighbour and route caches.
        finish(LocationChoice::measureAll(regions, kernelTimed(), CancelToken()));
        const Round quiet = measure(regions, trips, false, true);
        const double ratio = quiet.allAtOnce / quiet.slowestAlone;
        withinBudget = withinBudget && ratio <= ratioBudget && quiet.rankedRight;
        std::printf("%9d %18.1f %17.1f %7.3f %7s %16.3f\n", count, quiet.slowestAlone, quiet.allAtOnce, ratio,
            quiet.rankedRight ? "yes" : "NO", quiet.worstError);

        const Round busy = measure(regions, trips, true, false);
        withinBudget = withinBudget && busy.rankedRight;
        std::printf("%9s %18s %17.1f %7s %7s %16.3f   with 8 ms of work every 40 ms on the loop\n", "", "",
            busy.allAtOnce, "", busy.rankedRight ? "yes" : "NO", busy.worstError);
        std::printf("%9s %18s %17s %7s %7s %16.3f   timed by the loop instead\n", "", "", "", "",
            busy.loopTimedRankedRight ? "yes" : "no", busy.worstLoopTimedError);
    }
    std::printf("\n%s\n", withinBudget ? "within budget" : "OUT OF BUDGET");
    return withinBudget ? 0 : 1;
}
