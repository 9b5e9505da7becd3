// The install step that puts the engine into the bundle (cmake/InstallEngine.cmake), run on its
// own with `cmake -P` against a release archive made here: from a local file, or downloaded from
// a server on loopback, checked against the pinned digest either way. The engine it puts in has
// its digest file beside it, which the application compares instead of reading the engine.
#include "support/FileMode.h"
#include "support/ProcessResult.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

const QByteArray engine("#!/bin/sh\necho sing-box version 1.13.19\n");
const QByteArray stale("an engine an earlier install left\n");
// The digest file of the engine: its SHA-256 in lowercase hex and a newline.
const QByteArray engineDigest = QCryptographicHash::hash(engine, QCryptographicHash::Sha256).toHex() + '\n';
const QByteArray elsewhere = QCryptographicHash::hash("another archive", QCryptographicHash::Sha256).toHex();
// What the bundle's user reads when it has no engine: the helper's own error.
const QString helperSays = QStringLiteral("The helper has no sing-box. Install a copy of Skerrow that includes it.");

class EngineStep : public ::testing::Test
{
public:
    QTemporaryDir dir;
    QString archive = dir.filePath(QStringLiteral("sing-box-1.13.19-linux-amd64.tar.gz"));
    QString cache = dir.filePath(QStringLiteral("cache"));
    QString destination = dir.filePath(QStringLiteral("Skerrow/libexec/skerrow"));
    QString installed = destination + QStringLiteral("/sing-box");
    QString installedDigest = destination + QStringLiteral("/sing-box.sha256");
    QByteArray digest;
    QHttpServer server;
    quint16 port = 0;
    int downloads = 0;

    void SetUp() override
    {
        // The release's layout: a folder named after the release with the engine and its licence.
        const QString inner = dir.filePath(QStringLiteral("release/sing-box-1.13.19-linux-amd64"));
        ASSERT_TRUE(TestFiles::write(inner + QStringLiteral("/sing-box"), engine));
        ASSERT_TRUE(TestFiles::write(inner + QStringLiteral("/LICENSE"), "licence\n"));
        ASSERT_TRUE(QFile::setPermissions(inner + QStringLiteral("/sing-box"),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ReadOther));
        const ProcessResult tar = runProcess(QStringLiteral("tar"),
            { QStringLiteral("-czf"), archive, QStringLiteral("-C"), dir.filePath(QStringLiteral("release")),
                QStringLiteral("sing-box-1.13.19-linux-amd64") });
        ASSERT_EQ(tar.code, 0) << tar.output.toStdString();
        digest = QCryptographicHash::hash(TestFiles::read(archive), QCryptographicHash::Sha256).toHex();

        server.route(QStringLiteral("/sing-box-1.13.19-linux-amd64.tar.gz"), [this] {
            ++downloads;
            return QHttpServerResponse(QByteArrayLiteral("application/gzip"), TestFiles::read(archive));
        });
        port = server.listen(QHostAddress::LocalHost, 0);
        ASSERT_NE(port, 0);
        ASSERT_TRUE(TestFiles::write(installed, stale));
        ASSERT_TRUE(TestFiles::write(
            installedDigest, QCryptographicHash::hash(stale, QCryptographicHash::Sha256).toHex() + '\n'));
    }

    [[nodiscard]] QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/sing-box-1.13.19-linux-amd64.tar.gz").arg(port);
    }

    // A loopback address where nothing listens.
    static QString nowhere()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return QStringLiteral("http://127.0.0.1:%1/sing-box.tar.gz").arg(probe.serverPort());
    }

    // Runs the step with these settings (besides the destination and the cache), and the mirror
    // in the environment if any, while this test's server answers.
    ProcessResult run(const QMap<QString, QString>& settings, const QString& mirror = {})
    {
        QStringList arguments { QStringLiteral("-DENGINE_DESTINATION=") + destination,
            QStringLiteral("-DENGINE_CACHE=") + cache };
        for (auto it = settings.begin(); it != settings.end(); ++it) {
            arguments << QStringLiteral("-D%1=%2").arg(it.key(), it.value());
        }
        arguments << QStringLiteral("-P") << QStringLiteral(SKERROW_SOURCE_DIR "/cmake/InstallEngine.cmake");
        QProcess cmake;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("SKERROW_SING_BOX_URL"));
        if (!mirror.isEmpty()) {
            environment.insert(QStringLiteral("SKERROW_SING_BOX_URL"), mirror);
        }
        cmake.setProcessEnvironment(environment);
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral(SKERROW_CMAKE), arguments);
        // The server answers from this thread's event loop.
        if (!cmake.waitForStarted(5000)
            || !QTest::qWaitFor([&] { return cmake.state() == QProcess::NotRunning; }, 60000)) {
            cmake.kill();
            cmake.waitForFinished(5000);
            return {};
        }
        return { cmake.exitStatus() == QProcess::NormalExit ? cmake.exitCode() : -1,
            QString::fromLocal8Bit(cmake.readAll()) };
    }

    [[nodiscard]] QMap<QString, QString> pinned(const QByteArray& sha256) const
    {
        return { { QStringLiteral("ENGINE_VERSION"), QStringLiteral("1.13.19") },
            { QStringLiteral("ENGINE_PLATFORM"), QStringLiteral("linux-amd64") },
            { QStringLiteral("ENGINE_SHA256"), QString::fromLatin1(sha256) } };
    }
};

enum class Outcome { Installed, Refused, Without };

struct EngineCase
{
    const char* name;
    // The settings, given the test's archive, its digest, the server's address and a dead one.
    std::function<QMap<QString, QString>(EngineStep&)> settings;
    Outcome outcome;
    // A mirror in the environment, which replaces the settings' download address.
    std::function<QString(EngineStep&)> mirror = [](EngineStep&) { return QString(); };
};

void PrintTo(const EngineCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineSources : public EngineStep, public ::testing::WithParamInterface<EngineCase>
{
};

TEST_P(EngineSources, InstallsOnlyThePinnedRelease)
{
    const EngineCase& c = GetParam();
    const ProcessResult result = run(c.settings(*this), c.mirror(*this));
    const std::string said = result.output.toStdString();
    switch (c.outcome) {
    case Outcome::Installed:
        ASSERT_EQ(result.code, 0) << said;
        EXPECT_EQ(TestFiles::read(installed), engine);
        EXPECT_EQ(FileMode::of(installed).mode, 0755u);
        EXPECT_EQ(TestFiles::read(installedDigest), engineDigest);
        EXPECT_EQ(FileMode::of(installedDigest).mode, 0644u);
        break;
    case Outcome::Refused:
        // The install stops, naming both digests so that the mismatch can be looked into.
        EXPECT_NE(result.code, 0) << said;
        EXPECT_TRUE(result.output.contains(QString::fromLatin1(digest))) << said;
        EXPECT_TRUE(result.output.contains(QString::fromLatin1(elsewhere))) << said;
        EXPECT_FALSE(QFileInfo::exists(installed));
        EXPECT_FALSE(QFileInfo::exists(installedDigest));
        EXPECT_TRUE(QDir(cache).isEmpty());
        break;
    case Outcome::Without:
        // The install goes on without an engine, and says what the helper will report.
        EXPECT_EQ(result.code, 0) << said;
        EXPECT_TRUE(result.output.contains(helperSays)) << said;
        // Nor a digest: one left from an earlier install would vouch for an engine that is gone.
        EXPECT_FALSE(QFileInfo::exists(installed));
        EXPECT_FALSE(QFileInfo::exists(installedDigest));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineSources,
    ::testing::Values(EngineCase { "LocalArchive",
                          [](EngineStep& t) {
                              auto s = t.pinned(t.digest);
                              s.insert(QStringLiteral("ENGINE_ARCHIVE"), t.archive);
                              return s;
                          },
                          Outcome::Installed },
        EngineCase { "LocalArchiveNotPinned",
            [](EngineStep& t) {
                auto s = t.pinned(elsewhere);
                s.insert(QStringLiteral("ENGINE_ARCHIVE"), t.archive);
                return s;
            },
            Outcome::Refused },
        EngineCase { "Download",
            [](EngineStep& t) {
                auto s = t.pinned(t.digest);
                s.insert(QStringLiteral("ENGINE_URL"), t.url());
                return s;
            },
            Outcome::Installed },
        EngineCase { "DownloadNotPinned",
            [](EngineStep& t) {
                auto s = t.pinned(elsewhere);
                s.insert(QStringLiteral("ENGINE_URL"), t.url());
                return s;
            },
            Outcome::Refused },
        EngineCase { "DownloadFromAMirror",
            [](EngineStep& t) {
                auto s = t.pinned(t.digest);
                s.insert(QStringLiteral("ENGINE_URL"), EngineStep::nowhere());
                return s;
            },
            Outcome::Installed, [](EngineStep& t) { return t.url(); } },
        EngineCase { "MirrorNotPinned",
            [](EngineStep& t) {
                auto s = t.pinned(elsewhere);
                s.insert(QStringLiteral("ENGINE_URL"), EngineStep::nowhere());
                return s;
            },
            Outcome::Refused, [](EngineStep& t) { return t.url(); } },
        EngineCase { "DownloadThatFails",
            [](EngineStep& t) {
                auto s = t.pinned(t.digest);
                s.insert(QStringLiteral("ENGINE_URL"), EngineStep::nowhere());
                return s;
            },
            Outcome::Without },
        EngineCase { "NoReleaseForThisMachine",
            [](EngineStep&) {
                return QMap<QString, QString> { { QStringLiteral("ENGINE_UNAVAILABLE"),
                    QStringLiteral("sing-box has no release for this processor (riscv64)") } };
            },
            Outcome::Without },
        EngineCase { "LocalEngine",
            [](EngineStep& t) {
                const QString program = t.dir.filePath(QStringLiteral("release/sing-box-1.13.19-linux-amd64/sing-box"));
                return QMap<QString, QString> { { QStringLiteral("ENGINE_BINARY"), program } };
            },
            Outcome::Installed }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineStep, ADownloadIsCheckedOnceAndKeptForTheNextInstall)
{
    auto settings = pinned(digest);
    settings.insert(QStringLiteral("ENGINE_URL"), url());
    ProcessResult result = run(settings);
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(
        QDir(cache).entryList(QDir::Files), QStringList { QStringLiteral("sing-box-1.13.19-linux-amd64.tar.gz") });

    // Again, with the server gone: the kept archive, checked again, is enough.
    QFile::remove(installed);
    settings.insert(QStringLiteral("ENGINE_URL"), nowhere());
    result = run(settings);
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    EXPECT_EQ(TestFiles::read(installed), engine);
    EXPECT_EQ(downloads, 1);

    // A kept archive that no longer matches is fetched again.
    ASSERT_TRUE(TestFiles::write(cache + QStringLiteral("/sing-box-1.13.19-linux-amd64.tar.gz"), "damaged"));
    settings.insert(QStringLiteral("ENGINE_URL"), url());
    result = run(settings);
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    EXPECT_EQ(downloads, 2);
    EXPECT_EQ(TestFiles::read(installed), engine);
}

} // namespace
