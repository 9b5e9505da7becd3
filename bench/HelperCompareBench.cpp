// What the launch's check for an outdated helper costs the thread that makes the panel: a bundle
// and an installed helper "bin" laid out as the installs leave them, each with a 50 MB engine and
// its digest file and the real scripts, the same on both sides (the check's answer at nearly every
// launch). Before each round the engines are dropped from the page cache, as after a cold boot, and
// HelperFiles::outdated is timed on this thread. Prints min / median / max in ms and fails when the
// median is over budget (1 ms). The check must never read an engine: engine pages found in the
// cache after it count as a failure too. For comparison it also times what reading both engines
// from a cold cache costs, which is what a byte-for-byte comparison would at least have to do.
//
//     ./bench/bench_helper_compare [--rounds N] [--dir FOLDER]
//
// FOLDER must be on a disk (not a tmpfs, whose pages cannot be dropped); by default a temporary
// folder. On a virtual machine the host's own cache may still answer "cold" reads: the reading
// figures are then a floor.
// Exit status: 0 within budget, 1 over budget (or an engine was read), 2 when it could not run.
#include "tunnel/HelperFiles.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr double budgetMs = 1.0;
constexpr qint64 engineSize = 50 * 1024 * 1024;
// Reading 100 MB cold takes a while; a few rounds show its order of magnitude.
constexpr int readingRounds = 3;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        return false;
    }
    // Dirty pages cannot be dropped from the cache: they reach the disk first.
    return file.flush() && ::fsync(file.handle()) == 0;
}

// Drops the file's pages from the page cache.
bool evict(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return ok;
}

// How many of the file's pages are in the page cache; -1 when that cannot be told.
qint64 residentPages(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const auto size = static_cast<size_t>(QFileInfo(path).size());
    // Mapping reads nothing; mincore only reports what is already there.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        return -1;
    }
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> present((size + page - 1) / page);
    qint64 count = -1;
    if (::mincore(map, size, present.data()) == 0) {
        count = std::count_if(present.begin(), present.end(), [](unsigned char p) { return (p & 1) != 0; });
    }
    ::munmap(map, size);
    return count;
}

// Reads the whole file, as a byte-for-byte comparison must at least.
bool readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    while (!file.atEnd()) {
        if (file.read(1 << 20).isEmpty()) {
            return false;
        }
    }
    return true;
}

struct Figures
{
    double min;
    double median;
    double max;
};

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return { ms.front(), ms[ms.size() / 2], ms.back() };
}

int fail(const char* what)
{
    std::fprintf(stderr, "bench_helper_compare: %s\n", what);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 21;
    QString base;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, QByteArray(argv[++i]).toInt());
        } else if (argument == "--dir" && i + 1 < argc) {
            base = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_helper_compare [--rounds N] [--dir FOLDER]\n");
            return 2;
        }
    }

    QTemporaryDir dir(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_helper_compare-XXXXXX")
                                     : base + QStringLiteral("/bench_helper_compare-XXXXXX"));
    if (!dir.isValid()) {
        return fail("no temporary folder");
    }
    const QString resources = dir.filePath(QStringLiteral("Skerrow/share/skerrow"));
    const QString bin = dir.filePath(QStringLiteral("helper/bin"));
    const QString shippedEngine = HelperFiles::engine(resources);
    const QString installedEngine = bin + QLatin1Char('/') + HelperFiles::engineName;
    const QStringList engines { shippedEngine, installedEngine };

    // Bytes that no file system or disk compresses away.
    QByteArray engine(engineSize, Qt::Uninitialized);
    std::mt19937_64 random(20240611);
    for (qsizetype i = 0; i + 8 <= engine.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(engine.data() + i, &word, sizeof word);
    }
    const QByteArray digest = QCryptographicHash::hash(engine, QCryptographicHash::Sha256).toHex() + '\n';
    bool laidOut = write(shippedEngine, engine) && write(installedEngine, engine)
        && write(HelperFiles::engineDigest(resources), digest)
        && write(bin + QLatin1Char('/') + HelperFiles::engineDigestName, digest);
    for (const QString& name : HelperFiles::compared) {
        QFile script(QStringLiteral(SKERROW_SOURCE_DIR "/resources/") + name);
        const QByteArray bytes = script.open(QIODevice::ReadOnly) ? script.readAll() : QByteArray();
        laidOut = laidOut && !bytes.isEmpty() && write(resources + QLatin1Char('/') + name, bytes)
            && write(bin + QLatin1Char('/') + name, bytes);
    }
    engine.clear();
    if (!laidOut) {
        return fail("the bundle and the helper's folder could not be written");
    }

    const auto evictEngines = [&] {
        return std::all_of(engines.begin(), engines.end(), [](const QString& path) {
            return evict(path);
        }) && std::all_of(engines.begin(), engines.end(), [](const QString& path) { return residentPages(path) == 0; });
    };

    std::vector<double> checks;
    bool engineRead = false;
    for (int round = 0; round < rounds; ++round) {
        if (!evictEngines()) {
            return fail("the engines could not be dropped from the page cache (is the folder on a tmpfs?)");
        }
        const auto start = Clock::now();
        const bool outdated = HelperFiles::outdated(resources, bin);
        checks.push_back(msSince(start));
        if (outdated) {
            return fail("the check found the same files outdated");
        }
        for (const QString& path : engines) {
            engineRead = engineRead || residentPages(path) != 0;
        }
    }

    std::vector<double> reads;
    for (int round = 0; round < std::min(rounds, readingRounds); ++round) {
        if (!evictEngines()) {
            return fail("the engines could not be dropped from the page cache");
        }
        const auto start = Clock::now();
        if (!readWhole(shippedEngine) || !readWhole(installedEngine)) {
            return fail("the engines could not be read");
        }
        reads.push_back(msSince(start));
    }
    for (const QString& path : engines) {
        evict(path);
    }

    const Figures check = figures(checks);
    const Figures read = figures(reads);
    std::printf("HelperFiles::outdated, engines cold (%d rounds): min %.3f / median %.3f / max %.3f ms "
                "(budget %.1f ms)\n",
        rounds, check.min, check.median, check.max, budgetMs);
    std::printf("reading both %lld MB engines cold (%zu rounds):   min %.1f / median %.1f / max %.1f ms\n",
        engineSize / (1024 * 1024), reads.size(), read.min, read.median, read.max);
    if (engineRead) {
        std::printf("FAIL: the check brought engine pages into the cache: it read an engine\n");
        return 1;
    }
    if (check.median > budgetMs) {
        std::printf("FAIL: the median is over budget\n");
        return 1;
    }
    std::printf("OK\n");
    return 0;
}
