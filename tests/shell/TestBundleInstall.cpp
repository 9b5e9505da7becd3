#include "platform/BuildInfo.h"
#include "platform/Bundle.h"
#include "support/ProcessResult.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// `cmake --install` of this build writes a bundle folder that knows who it is and registers the
// link scheme, and the folder can be moved whole.
class BundleInstall : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefix = dir.filePath(QStringLiteral("Skerrow"));
        // The engine's download goes to a loopback port where nothing listens: no test reaches
        // outside, and the install goes on without network.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SKERROW_SING_BOX_URL"),
            QStringLiteral("http://127.0.0.1:%1/sing-box.tar.gz").arg(probe.serverPort()));
        probe.close();
        const ProcessResult result = runProcess(QStringLiteral("cmake"),
            { QStringLiteral("--install"), QStringLiteral(SKERROW_BUILD_DIR), QStringLiteral("--prefix"), prefix },
            env);
        ASSERT_EQ(result.code, 0) << result.output.toStdString();
        output = result.output;
    }

    QTemporaryDir dir;
    QString prefix;
    QString output;
};

TEST_F(BundleInstall, WritesTheProgramTheResourcesAndTheIdentity)
{
    EXPECT_TRUE(QFileInfo(Bundle::program(prefix)).isExecutable());
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/share/skerrow/tunneld.sh")).isExecutable());
    for (const char* state : { "disconnected", "connecting", "connected", "warning" }) {
        EXPECT_TRUE(
            QFile::exists(prefix + QStringLiteral("/share/skerrow/cloud-bolt_%1.svg").arg(QLatin1String(state))))
            << state;
    }
    // The engine with its digest beside it, unless it could not be had (an archive kept from an
    // earlier download would do); then the install said so, and wrote no digest either.
    const QString engine = prefix + QStringLiteral("/libexec/skerrow/sing-box");
    const QString digest = engine + QStringLiteral(".sha256");
    if (QFileInfo(engine).isExecutable()) {
        QFile file(engine);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly) && hash.addData(&file));
        QFile written(digest);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), hash.result().toHex() + '\n');
    } else {
        EXPECT_TRUE(output.contains(QLatin1String("The bundle has no sing-box"))) << output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(digest));
    }
    // The glyphs are compiled into the program and not shipped again.
    EXPECT_FALSE(QFile::exists(prefix + QStringLiteral("/share/skerrow/symbols")));

    const auto identity = BuildInfo::ofBundle(prefix);
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->applicationId, QStringLiteral("app.skerrow.Skerrow"));
    EXPECT_EQ(identity->buildNumber, 1);
    EXPECT_FALSE(identity->version.isEmpty());
    EXPECT_TRUE(identity->updateFeed.has_value());
}

TEST_F(BundleInstall, TheLauncherEntryRegistersTheLinkScheme)
{
    QFile entry(prefix + QStringLiteral("/share/applications/app.skerrow.Skerrow.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
    EXPECT_TRUE(lines.contains(QStringLiteral("MimeType=x-scheme-handler/skerrow;")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=\"%1/bin/skerrow\" %u").arg(prefix)));
    EXPECT_TRUE(lines.contains(QStringLiteral("Type=Application")));
}

TEST_F(BundleInstall, AMovedBundleStillKnowsItself)
{
    const QString moved = dir.filePath(QStringLiteral("Applications/Skerrow"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Applications"))));
    ASSERT_TRUE(QDir().rename(prefix, moved));
    const auto identity = BuildInfo::ofBundle(moved);
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->applicationId, QStringLiteral("app.skerrow.Skerrow"));
    EXPECT_TRUE(QFileInfo(Bundle::program(moved)).isExecutable());
}

} // namespace
