// The application's footprint against the floor, a bare Qt tray application with a comparable
// panel (bench_floor_tray), both on a virtual X server and a private session bus of this
// program's own, without a tray host (so both show their panel at once), with temporary home,
// settings, state and helper folders.
//
// For each program: the time from starting it to its first event-loop turn with the panel shown
// (median of three starts), then, in one more run of each side by side, the CPU time used over
// 30 s of idling and the peak resident memory. Prints every figure and its ratio to the floor;
// exits 1 when the memory is above 1.5 times the floor's.
//
//   bench_footprint [--idle <seconds>] [--app <program>] [--floor <program>]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>

namespace {

constexpr double memoryBudget = 1.5;

qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// CPU time of every thread of `pid`, in nanoseconds.
qint64 cpuNs(qint64 pid)
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly)) {
            total += stat.readAll().split(' ').value(0).toLongLong();
        }
    }
    return total;
}

// The peak resident memory of `pid`, in KiB.
qint64 peakRssKiB(qint64 pid)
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

class Side
{
public:
    Side(QString name, QString program, QProcessEnvironment environment, QString mark)
        : m_name(std::move(name))
        , m_program(std::move(program))
        , m_environment(std::move(environment))
        , m_mark(std::move(mark))
    {
        m_environment.insert(QStringLiteral("SKERROW_READY_MARK"), m_mark);
    }

    // Starts the program and waits for its ready mark: the milliseconds from the start, or none.
    std::optional<double> start(QProcess& process) const
    {
        QFile::remove(m_mark);
        process.setProcessEnvironment(m_environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        const qint64 started = monotonicNs();
        process.start(m_program, {});
        if (!process.waitForStarted(10000)) {
            return std::nullopt;
        }
        const qint64 deadline = monotonicNs() + 30LL * 1000000000;
        while (monotonicNs() < deadline) {
            QFile mark(m_mark);
            if (mark.open(QIODevice::ReadOnly)) {
                const qint64 ready = mark.readAll().toLongLong();
                if (ready > 0) {
                    return double(ready - started) / 1e6;
                }
            }
            if (process.state() == QProcess::NotRunning) {
                return std::nullopt;
            }
            QThread::msleep(2);
        }
        return std::nullopt;
    }

    static void stop(QProcess& process)
    {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    [[nodiscard]] const QString& name() const { return m_name; }

private:
    QString m_name;
    QString m_program;
    QProcessEnvironment m_environment;
    QString m_mark;
};

struct Figures
{
    double startMs = 0;
    double idleCpuPercent = 0;
    double peakRssMiB = 0;
};

QString ratio(double value, double floor)
{
    return floor > 0 ? QString::number(value / floor, 'f', 2) : QStringLiteral("n/a");
}

void print(const char* label, double app, double floor, int decimals)
{
    std::printf("%-34s %12s %12s %8s\n", label, qPrintable(QString::number(app, 'f', decimals)),
        qPrintable(QString::number(floor, 'f', decimals)), qPrintable(ratio(app, floor)));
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
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    QDir().mkpath(dir.filePath(QStringLiteral("run")));
    QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("SKERROW_HELPER_DIR"), dir.filePath(QStringLiteral("helper")));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    const Side app(QStringLiteral("skerrow"), appProgram, environment, dir.filePath(QStringLiteral("app.mark")));
    const Side floor(QStringLiteral("floor"), floorProgram, environment, dir.filePath(QStringLiteral("floor.mark")));

    Figures appFigures;
    Figures floorFigures;
    for (const auto& [side, figures] : { std::pair { &floor, &floorFigures }, std::pair { &app, &appFigures } }) {
        QList<double> starts;
        for (int run = 0; run < 3; ++run) {
            QProcess process;
            const auto started = side->start(process);
            Side::stop(process);
            if (!started) {
                std::fprintf(stderr, "bench_footprint: %s did not get ready\n", qPrintable(side->name()));
                return 2;
            }
            starts.append(*started);
        }
        std::sort(starts.begin(), starts.end());
        figures->startMs = starts.at(1);
    }

    // Both idle side by side.
    QProcess appProcess;
    QProcess floorProcess;
    if (!floor.start(floorProcess) || !app.start(appProcess)) {
        std::fprintf(stderr, "bench_footprint: a program did not get ready\n");
        return 2;
    }
    QThread::sleep(1);
    const qint64 appCpu = cpuNs(appProcess.processId());
    const qint64 floorCpu = cpuNs(floorProcess.processId());
    const qint64 idleStart = monotonicNs();
    QThread::sleep(idleSeconds);
    const double idleNs = double(monotonicNs() - idleStart);
    appFigures.idleCpuPercent = 100.0 * double(cpuNs(appProcess.processId()) - appCpu) / idleNs;
    floorFigures.idleCpuPercent = 100.0 * double(cpuNs(floorProcess.processId()) - floorCpu) / idleNs;
    appFigures.peakRssMiB = double(peakRssKiB(appProcess.processId())) / 1024.0;
    floorFigures.peakRssMiB = double(peakRssKiB(floorProcess.processId())) / 1024.0;
    Side::stop(appProcess);
    Side::stop(floorProcess);
    Side::stop(bus);
    Side::stop(xvfb);

    std::printf("%-34s %12s %12s %8s\n", "", "skerrow", "floor", "ratio");
    print("peak RSS (MiB)", appFigures.peakRssMiB, floorFigures.peakRssMiB, 1);
    print("start to ready, panel shown (ms)", appFigures.startMs, floorFigures.startMs, 1);
    const QString idleLabel = QStringLiteral("CPU while idle %1 s (%)").arg(idleSeconds);
    print(qPrintable(idleLabel), appFigures.idleCpuPercent, floorFigures.idleCpuPercent, 4);

    if (floorFigures.peakRssMiB > 0 && appFigures.peakRssMiB > memoryBudget * floorFigures.peakRssMiB) {
        std::printf("over budget: memory is more than %.1f times the floor's\n", memoryBudget);
        return 1;
    }
    return 0;
}
