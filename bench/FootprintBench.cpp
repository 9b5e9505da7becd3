// The application's footprint against the floor, a bare Qt tray application with a comparable
// panel (bench_floor_tray), both on a virtual X server and a private session bus of this
// program's own, without a tray host (so both show their panel at launch), each run with a fresh
// temporary home, settings, state and helper folder.
//
// Two states, each run for both programs in every round, the rounds interleaved (the side that
// goes first alternates) so that a load on the machine falls on both alike:
//   first run   the application as a new user starts it: nothing set up;
//   connected   the connected demonstration state, with the status menu opened once
//               ("--demo-state=connected --menu"); the floor opens its tray menu at the same time.
// For each run: the time from starting the program to the first painted frame of its panel, and
// the peak resident memory, the largest of samples taken every few milliseconds from the start to
// the end of the run (this kernel's VmHWM falls with the resident size, so it alone is no peak).
// Then, once, both programs idle side by side and the CPU time they use is measured.
//
// Prints min / median / max of every figure and of its ratio to the floor within the same round;
// exits 1 when a median ratio of memory or start-up is above 1.5, 2 when something did not run.
//
//   bench_footprint [--rounds <n>] [--idle <seconds>] [--app <program>] [--floor <program>]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

namespace {

constexpr double budget = 1.5;
// How often the resident size is read.
constexpr int sampleIntervalUs = 2000;
// How long a run lasts from its start: long enough for the launch's deferred work, and in the
// connected state for the status menu, which opens 4 s after the launch, to be drawn and settle.
constexpr qint64 firstRunMs = 5000;
constexpr qint64 connectedMs = 7000;

qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The CPU time a process's threads use from the first sample on, in nanoseconds. A thread's time
// leaves /proc with the thread, so each thread counts with the last figure seen of it: a pool
// thread that expires while the program idles would otherwise make the total go backwards.
class CpuMeter
{
public:
    explicit CpuMeter(qint64 pid)
        : m_tasks(QStringLiteral("/proc/%1/task").arg(pid))
    {
        m_start = read();
        m_last = m_start;
    }

    void sample()
    {
        const QHash<QString, qint64> now = read();
        for (auto it = now.begin(); it != now.end(); ++it) {
            m_last.insert(it.key(), it.value());
        }
    }

    [[nodiscard]] qint64 used() const
    {
        qint64 total = 0;
        for (auto it = m_last.begin(); it != m_last.end(); ++it) {
            total += it.value() - m_start.value(it.key(), 0);
        }
        return total;
    }

private:
    [[nodiscard]] QHash<QString, qint64> read() const
    {
        QHash<QString, qint64> threads;
        for (const QString& task : m_tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(m_tasks.filePath(task + QStringLiteral("/schedstat")));
            if (stat.open(QIODevice::ReadOnly)) {
                threads.insert(task, stat.readAll().split(' ').value(0).toLongLong());
            }
        }
        return threads;
    }

    QDir m_tasks;
    QHash<QString, qint64> m_start;
    QHash<QString, qint64> m_last;
};

// The resident size of `pid` now, in KiB; plain reads, so that sampling costs next to nothing.
qint64 residentKiB(qint64 pid)
{
    static const qint64 pageKiB = sysconf(_SC_PAGESIZE) / 1024;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/statm", static_cast<long long>(pid));
    FILE* file = std::fopen(path, "r");
    if (!file) {
        return 0;
    }
    long long size = 0;
    long long resident = 0;
    const int read = std::fscanf(file, "%lld %lld", &size, &resident);
    std::fclose(file);
    return read == 2 ? resident * pageKiB : 0;
}

// The kernel's own high-water mark of `pid`, in KiB.
qint64 highWaterKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}

std::optional<qint64> readMark(const QString& path)
{
    QFile mark(path);
    if (!mark.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const qint64 at = mark.readAll().toLongLong();
    return at > 0 ? std::optional(at) : std::nullopt;
}

void stop(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

struct Run
{
    double startMs = 0;
    double peakMiB = 0;
};

// One program in one state.
struct Side
{
    QString name;
    QString program;
    QStringList arguments;
};

class Bench
{
public:
    Bench(QString root, QProcessEnvironment environment)
        : m_root(std::move(root))
        , m_environment(std::move(environment))
    {
    }

    // Starts `side` with a fresh home, samples it for `lengthMs` from its start and stops it.
    std::optional<Run> run(const Side& side, qint64 lengthMs)
    {
        QProcess process;
        const QString mark = prepare(process, side);
        const qint64 started = monotonicNs();
        process.start(side.program, side.arguments);
        if (!process.waitForStarted(10000)) {
            return std::nullopt;
        }
        const qint64 pid = process.processId();
        const qint64 end = started + lengthMs * 1000000;
        qint64 peakKiB = 0;
        std::optional<qint64> ready;
        while (monotonicNs() < end) {
            peakKiB = std::max(peakKiB, residentKiB(pid));
            if (!ready) {
                ready = readMark(mark);
            }
            if (process.state() == QProcess::NotRunning) {
                break;
            }
            usleep(sampleIntervalUs);
        }
        peakKiB = std::max(peakKiB, highWaterKiB(pid));
        const bool ran = process.state() == QProcess::Running;
        stop(process);
        if (!ran || !ready) {
            std::fprintf(stderr, "bench_footprint: %s %s did not %s\n", qPrintable(side.name),
                qPrintable(side.arguments.join(u' ')), ran ? "paint its panel" : "keep running");
            return std::nullopt;
        }
        return Run { double(*ready - started) / 1e6, double(peakKiB) / 1024.0 };
    }

    // Starts `side` with a fresh home and waits for its first painted frame.
    bool startIdle(QProcess& process, const Side& side)
    {
        const QString mark = prepare(process, side);
        process.start(side.program, side.arguments);
        const qint64 deadline = monotonicNs() + 30LL * 1000000000;
        while (process.waitForStarted(10000) && monotonicNs() < deadline && process.state() == QProcess::Running) {
            if (readMark(mark)) {
                return true;
            }
            QThread::msleep(5);
        }
        return false;
    }

private:
    QString prepare(QProcess& process, const Side& side)
    {
        const QString folder = m_root + QStringLiteral("/run-%1").arg(++m_runs);
        const QString home = folder + QStringLiteral("/home");
        QDir().mkpath(home);
        QDir().mkpath(folder + QStringLiteral("/run"));
        QFile::setPermissions(folder + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/run"));
        environment.insert(QStringLiteral("SKERROW_HELPER_DIR"), folder + QStringLiteral("/helper"));
        const QString mark = folder + QStringLiteral("/") + side.name + QStringLiteral(".mark");
        environment.insert(QStringLiteral("SKERROW_READY_MARK"), mark);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        return mark;
    }

    QString m_root;
    QProcessEnvironment m_environment;
    int m_runs = 0;
};

struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spreadOf(QList<double> values)
{
    if (values.isEmpty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    const double median = n % 2 == 1 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
    return { values.first(), median, values.last() };
}

QString shown(const Spread& spread, int decimals)
{
    return QStringLiteral("%1 / %2 / %3")
        .arg(spread.min, 0, 'f', decimals)
        .arg(spread.median, 0, 'f', decimals)
        .arg(spread.max, 0, 'f', decimals);
}

// Figures of one state: every round's value for the application and the floor.
struct Series
{
    QList<double> app;
    QList<double> floor;

    [[nodiscard]] QList<double> ratios() const
    {
        QList<double> out;
        for (qsizetype i = 0; i < std::min(app.size(), floor.size()); ++i) {
            out.append(floor.at(i) > 0 ? app.at(i) / floor.at(i) : 0);
        }
        return out;
    }
};

// Prints one line and gives whether its median ratio is within the budget.
bool print(const char* label, const Series& series, int decimals)
{
    const Spread ratio = spreadOf(series.ratios());
    std::printf("%-44s %26s %26s %20s\n", label, qPrintable(shown(spreadOf(series.app), decimals)),
        qPrintable(shown(spreadOf(series.floor), decimals)), qPrintable(shown(ratio, 2)));
    return ratio.median <= budget;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype at = arguments.indexOf(name);
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
    };
    const int rounds = std::max(1, option(QStringLiteral("--rounds"), QStringLiteral("5")).toInt());
    const int idleSeconds = option(QStringLiteral("--idle"), QStringLiteral("30")).toInt();
    const QString appProgram = option(QStringLiteral("--app"), QStringLiteral(SKERROW_PROGRAM));
    const QString floorProgram = option(QStringLiteral("--floor"), QStringLiteral(FLOOR_PROGRAM));

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_footprint: no temporary folder\n");
        return 2;
    }

    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    if (!xvfb.waitForReadyRead(15000)) {
        std::fprintf(stderr, "bench_footprint: Xvfb did not start (install the xvfb package)\n");
        return 2;
    }
    const QString display = QStringLiteral(":") + QString::fromUtf8(xvfb.readLine()).trimmed();

    QFile config(dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
        return 2;
    }
    config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    config.close();
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    if (!bus.waitForReadyRead(10000)) {
        std::fprintf(stderr, "bench_footprint: dbus-daemon did not start\n");
        return 2;
    }
    const QString busAddress = QString::fromUtf8(bus.readLine()).trimmed();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    Bench bench(dir.path(), environment);

    const QStringList connected { QStringLiteral("--demo-state=connected"), QStringLiteral("--menu") };
    struct State
    {
        const char* name;
        Side app;
        Side floor;
        qint64 lengthMs;
        Series startMs;
        Series peakMiB;
    };
    State states[] = {
        { "first run", { QStringLiteral("skerrow"), appProgram, {} }, { QStringLiteral("floor"), floorProgram, {} },
            firstRunMs, {}, {} },
        { "connected + menu", { QStringLiteral("skerrow"), appProgram, connected },
            { QStringLiteral("floor"), floorProgram, { QStringLiteral("--menu") } }, connectedMs, {}, {} },
    };

    for (int round = 0; round < rounds; ++round) {
        for (State& state : states) {
            const bool floorFirst = round % 2 == 0;
            for (int turn = 0; turn < 2; ++turn) {
                const bool isFloor = (turn == 0) == floorFirst;
                const auto run = bench.run(isFloor ? state.floor : state.app, state.lengthMs);
                if (!run) {
                    return 2;
                }
                (isFloor ? state.startMs.floor : state.startMs.app).append(run->startMs);
                (isFloor ? state.peakMiB.floor : state.peakMiB.app).append(run->peakMiB);
            }
        }
        std::fprintf(stderr, "bench_footprint: round %d of %d done\n", round + 1, rounds);
    }

    // Both idle side by side in the first-run state.
    Series idleCpu;
    if (idleSeconds > 0) {
        QProcess appProcess;
        QProcess floorProcess;
        if (!bench.startIdle(floorProcess, states[0].floor) || !bench.startIdle(appProcess, states[0].app)) {
            std::fprintf(stderr, "bench_footprint: a program did not get ready to idle\n");
            return 2;
        }
        QThread::sleep(2);
        CpuMeter appCpu(appProcess.processId());
        CpuMeter floorCpu(floorProcess.processId());
        const qint64 idleStart = monotonicNs();
        const qint64 idleEnd = idleStart + qint64(idleSeconds) * 1000000000;
        // Sampled often enough that a thread ending meanwhile is seen shortly before it goes.
        while (monotonicNs() < idleEnd) {
            QThread::msleep(100);
            appCpu.sample();
            floorCpu.sample();
        }
        const double idleNs = double(monotonicNs() - idleStart);
        idleCpu.app.append(100.0 * double(appCpu.used()) / idleNs);
        idleCpu.floor.append(100.0 * double(floorCpu.used()) / idleNs);
        stop(appProcess);
        stop(floorProcess);
    }
    stop(bus);
    stop(xvfb);

    std::printf("%d interleaved rounds; min / median / max, the ratio taken within each round\n", rounds);
    std::printf("%-44s %26s %26s %20s\n", "", "skerrow", "floor", "ratio");
    bool within = true;
    for (const State& state : states) {
        within
            = print(qPrintable(QStringLiteral("%1: peak RSS (MiB)").arg(QLatin1String(state.name))), state.peakMiB, 1)
            && within;
        within = print(qPrintable(QStringLiteral("%1: start to first paint (ms)").arg(QLatin1String(state.name))),
                     state.startMs, 1)
            && within;
    }
    if (idleSeconds > 0) {
        const QString label = QStringLiteral("first run: CPU idle %1 s (%)").arg(idleSeconds);
        std::printf("%-44s %26s %26s %20s\n", qPrintable(label),
            qPrintable(QString::number(idleCpu.app.value(0), 'f', 4)),
            qPrintable(QString::number(idleCpu.floor.value(0), 'f', 4)),
            qPrintable(QString::number(idleCpu.ratios().value(0), 'f', 2)));
    }
    if (!within) {
        std::printf("over budget: a median ratio is above %.1f\n", budget);
        return 1;
    }
    return 0;
}
