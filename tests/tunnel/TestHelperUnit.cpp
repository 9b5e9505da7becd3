// The systemd unit of the helper: systemd's own rating of its sandbox, what sing-box's tun and
// routes still need, and tunneld.sh run with no more capabilities than the unit leaves it.
#include "fakes/SampleProfile.h"
#include "fakes/TunneldProcess.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString unitFile()
{
    return TunneldProcess::resource(QStringLiteral("skerrow-helper.service"));
}

// The values of a setting in the unit, in order.
QStringList settings(const QString& key)
{
    QStringList values;
    for (const QString& line : QString::fromUtf8(TestFiles::read(unitFile())).split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('='))) {
            values.append(line.mid(key.size() + 1).trimmed());
        }
    }
    return values;
}

TEST(HelperUnit, SystemdRatesItsExposureAtMostFour)
{
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty()) {
        GTEST_SKIP() << "systemd-analyze is not installed (Debian's systemd package has it; scripts/bootstrap "
                        "installs it)";
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(analyze, { QStringLiteral("security"), QStringLiteral("--offline=yes"), unitFile() });
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString output = QString::fromUtf8(process.readAll());
    const QRegularExpressionMatch level
        = QRegularExpression(QStringLiteral("Overall exposure level for skerrow-helper\\.service: ([0-9.]+)"))
              .match(output);
    ASSERT_TRUE(level.hasMatch()) << output.toStdString();
    EXPECT_LE(level.captured(1).toDouble(), 4.0) << output.toStdString();
}

TEST(HelperUnit, KeepsWhatTheTunnelNeeds)
{
    // sing-box makes the tun device and sets routes and rules over netlink, in the host's network.
    EXPECT_EQ(settings(QStringLiteral("DeviceAllow")), QStringList { QStringLiteral("/dev/net/tun rw") });
    const QStringList capabilities
        = settings(QStringLiteral("CapabilityBoundingSet")).join(QLatin1Char(' ')).split(QLatin1Char(' '));
    EXPECT_TRUE(capabilities.contains(QStringLiteral("CAP_NET_ADMIN")));
    const QStringList families
        = settings(QStringLiteral("RestrictAddressFamilies")).join(QLatin1Char(' ')).split(QLatin1Char(' '));
    for (const char* family : { "AF_INET", "AF_INET6", "AF_NETLINK" }) {
        EXPECT_TRUE(families.contains(QLatin1String(family))) << family;
    }
    EXPECT_TRUE(settings(QStringLiteral("PrivateNetwork")).isEmpty());
    EXPECT_TRUE(settings(QStringLiteral("IPAddressDeny")).isEmpty());
    // The helper folder stays writable in a read-only system.
    EXPECT_EQ(settings(QStringLiteral("ProtectSystem")), QStringList { QStringLiteral("strict") });
    EXPECT_EQ(settings(QStringLiteral("ReadWritePaths")), QStringList { QStringLiteral("/var/lib/skerrow") });
}

// setpriv's form of the unit's capability bounding set: "-all,+net_admin,...".
QString boundingSet()
{
    QString set = QStringLiteral("-all");
    for (const QString& cap :
        settings(QStringLiteral("CapabilityBoundingSet")).join(QLatin1Char(' ')).split(QLatin1Char(' '))) {
        if (cap.startsWith(QLatin1String("CAP_"))) {
            set += QStringLiteral(",+") + cap.mid(4).toLower();
        }
    }
    return set;
}

TEST(HelperUnit, TunneldWorksWithTheUnitsCapabilitiesAlone)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, as the service runs";
    }
    const passwd* pw = ::getpwnam("nobody");
    ASSERT_NE(pw, nullptr);
    QTemporaryDir dir;
    const QString helperDir = dir.filePath(QStringLiteral("helper"));
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/profile.json"), SampleProfile::json()));
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/owner"), "nobody\n"));
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), "smart\n"));
    // state/ is the user's, as the installer leaves it; the restart request lies in it.
    const QString state = helperDir + QStringLiteral("/state");
    for (const QString& path : { state, state + QStringLiteral("/desired") }) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid), 0);
    }

    TunneldProcess::Options options;
    options.wrapper = { QStringLiteral("setpriv"), QStringLiteral("--bounding-set"), boundingSet(),
        QStringLiteral("--no-new-privs"), QStringLiteral("--") };
    TunneldProcess helper(helperDir, options);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "), 20000))
        << helper.status().toStdString() << helper.output().toStdString();
    // The secret went to the user who installed the helper.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(helperDir + QStringLiteral("/run/api-secret")).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, pw->pw_uid);

    // A restart request is taken out of the user's folder and acted on.
    const QString restart = state + QStringLiteral("/restart");
    ASSERT_TRUE(TestFiles::write(restart, {}));
    ASSERT_EQ(::chown(QFile::encodeName(restart).constData(), pw->pw_uid, pw->pw_gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(state).constData(), 0700), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return helper.singBoxStarts() == 2; }, 20000)) << helper.output().toStdString();
    EXPECT_FALSE(QFileInfo::exists(restart));
    EXPECT_EQ(helper.stop(), 0);
}

} // namespace
