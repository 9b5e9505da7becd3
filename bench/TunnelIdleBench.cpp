// What the tunnel model costs while nothing happens: a model made like the application makes it,
// its helper reporting a connected tunnel and the control API and probe page answering from a
// stand-in on loopback, left alone on the real clock. Prints the share of one core its loops
// used and the longest stretch for which the event loop was busy; fails when either is over
// budget (0.2 % of a core, 16 ms).
//
//     ./bench/bench_tunnel_idle [seconds]     (default 60)
#include "fakes/FakeControlAPI.h"
#include "fakes/StandInServices.h"
#include "fakes/TunnelGraph.h"
#include "platform/LiveClock.h"
#include "platform/Settings.h"
#include "provider/URLSessionTransport.h"
#include "tunnel/HealthCheck.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

constexpr double cpuBudgetPercent = 0.2;
constexpr qint64 stallBudgetMs = 16;

double processCpuSeconds()
{
    timespec used {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

bool write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, QString::fromLocal8Bit(argv[1]).toInt()) : 60;

    QTemporaryDir dir;
    const QString helperDir = dir.filePath(QStringLiteral("helper"));
    FakeControlAPI api;
    api.setNow(QStringLiteral("reality"));
    if (!write(helperDir + QStringLiteral("/server.json"), R"({"name":"Tokyo","server":"203.0.113.7","port":443})")
        || !write(helperDir + QStringLiteral("/state/desired"), "smart\n")
        || !write(helperDir + QStringLiteral("/run/status"), "running smart since now\n")
        || !write(helperDir + QStringLiteral("/run/api-secret"), api.secret().toUtf8())) {
        std::fprintf(stderr, "cannot write the helper's files\n");
        return 2;
    }

    LiveClock clock;
    Settings settings(dir.filePath(QStringLiteral("Skerrow.ini")));
    StandInServices standIns(dir.path());
    TunnelGraph graph;
    const HelperPaths paths(helperDir, dir.filePath(QStringLiteral("state")));
    TunnelWatchers watchers;
    watchers.health = std::make_unique<HealthCheck>(std::make_shared<URLSessionTransport>(), clock, paths,
        HealthCheck::Addresses { api.base(), api.probePage(), api.probePage() });
    TunnelModel model(graph.services(settings, clock, paths, standIns.services(), std::move(watchers)));

    // The event loop is held from the moment it wakes until it blocks again.
    QElapsedTimer busy;
    qint64 longest = 0;
    bool measuring = false;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { busy.start(); });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        if (measuring && busy.isValid()) {
            longest = std::max(longest, busy.elapsed());
        }
    });

    // A few seconds to connect; then the measured stretch.
    double cpuStart = 0;
    QTimer::singleShot(3000, [&] {
        cpuStart = processCpuSeconds();
        measuring = true;
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    });
    app.exec();
    const double cpu = processCpuSeconds() - cpuStart;

    const double percent = 100.0 * cpu / seconds;
    const bool connected = model.phase().is(Phase::Kind::Connected);
    std::printf("tunnel model idle over %d s: %s, %d probes\n", seconds, connected ? "connected" : "NOT connected",
        api.count(QStringLiteral("/generate_204")));
    std::printf("cpu: %.3f %% of one core (budget %.1f %%)\n", percent, cpuBudgetPercent);
    std::printf("longest busy event loop: %lld ms (budget %lld ms)\n", static_cast<long long>(longest),
        static_cast<long long>(stallBudgetMs));
    return connected && percent <= cpuBudgetPercent && longest <= stallBudgetMs ? 0 : 1;
}
