/*
 * Checks where the program finds its folders, its build description and its resource files. The
 * folder tests use TempHome as a fresh home and compare the state, config and legacy folders with
 * XDG-style locations under it. They also check that makePrivateDir tightens a folder's
 * permissions but refuses a symbolic link. Each environment override for the helper folder and the
 * resources is set and then unset within its test, so later tests see the default.
 */
#include "platform/BuildInfo.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

} // namespace

TEST(Paths, FoldersFollowTheXdgVariables)
{
    TempHome home;
    // The expected folders are the XDG default locations under the temporary home, with the
    // product name appended.
    EXPECT_EQ(Paths::stateDir(), home.path() + QStringLiteral("/.local/share/Skerrow"));
    EXPECT_EQ(Paths::configDir(), home.path() + QStringLiteral("/.config/Skerrow"));
    EXPECT_EQ(Paths::legacyStateDir(), Paths::stateDir() + QStringLiteral("/legacy-tunnel"));
}

TEST(Paths, HelperFolderCanBeOverriddenForWholeProgramTests)
{
    // Unsetting first stops a value inherited from the environment from hiding the built-in
    // default.
    qunsetenv("SKERROW_HELPER_DIR");
    EXPECT_EQ(Paths::helperDir(), QStringLiteral("/var/lib/skerrow"));
    qputenv("SKERROW_HELPER_DIR", "/tmp/helper");
    EXPECT_EQ(Paths::helperDir(), QStringLiteral("/tmp/helper"));
    qunsetenv("SKERROW_HELPER_DIR");
}

TEST(Paths, MakePrivateDirCreatesAndTightens)
{
    TempHome home;
    const QString state = Paths::stateDir();
    ASSERT_TRUE(Paths::makePrivateDir(state));
    EXPECT_EQ(TestFiles::mode(state), 0700u);
    ::chmod(QFile::encodeName(state).constData(), 0755);
    ASSERT_TRUE(Paths::makePrivateDir(state));
    EXPECT_EQ(TestFiles::mode(state), 0700u);
}

TEST(Paths, MakePrivateDirRefusesALinkPlantedInItsPlace)
{
    TempHome home;
    const QString elsewhere = home.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0755);
    const QString state = home.file(QStringLiteral("state"));
    // state is now a symbolic link to a 0755 folder. makePrivateDir must fail and leave the
    // target's mode at 0755 rather than changing it through the link.
    ASSERT_TRUE(QFile::link(elsewhere, state));
    EXPECT_FALSE(Paths::makePrivateDir(state));
    EXPECT_EQ(TestFiles::mode(elsewhere), 0755u);
}

TEST(BuildInfo, ReadsItsJsonFormAndTheBundledCopyIsComplete)
{
    const BuildInfo info = BuildInfo::fromJson(R"({"productName":"Skerrow","counterBase":"",
        "helpPage":"https://example.test/help","regionTestHosts":{"nrt":"nrt.test"},
        "connectivityPages":["http://a.test/generate_204"]})");
    EXPECT_EQ(info.productName, QStringLiteral("Skerrow"));
    // An empty counterBase string is read as no value at all, not as an empty value.
    EXPECT_EQ(info.counterBase, std::nullopt);
    EXPECT_EQ(info.helpPage, QUrl(QStringLiteral("https://example.test/help")));
    EXPECT_EQ(info.regionTestHosts.value(QStringLiteral("nrt")), QStringLiteral("nrt.test"));
    EXPECT_EQ(info.connectivityPages.size(), 1);

    const BuildInfo& bundled = BuildInfo::bundled();
    EXPECT_EQ(bundled.productName, QStringLiteral("Skerrow"));
    EXPECT_FALSE(bundled.applicationId.isEmpty());
    EXPECT_TRUE(bundled.providerApiBase.isValid());
    // The bundled description is expected to list exactly four region test hosts.
    EXPECT_EQ(bundled.regionTestHosts.size(), 4);
}

// A program of the build reads the resources the build staged in <build>/share/skerrow, laid out
// as the bundle's install lays them out, never the source tree.
TEST(Resources, PointAtTheBuildFoldersStagedCopyInABuild)
{
    qunsetenv("SKERROW_RESOURCES");
    // SKERROW_BUILD_DIR and SKERROW_SOURCE_DIR are string macros from the build, joined to the
    // literal by adjacent-literal concatenation.
    const QString staged = QStringLiteral(SKERROW_BUILD_DIR "/share/skerrow");
    EXPECT_EQ(QDir::cleanPath(Resources::root()), staged);
    for (const char* name : { "install-helper.sh", "tunneld.sh", "client-config.jq", "flags/jp.svg" }) {
        const QString source = QStringLiteral(SKERROW_SOURCE_DIR "/resources/") + QLatin1String(name);
        const QString copy = Resources::path(QLatin1String(name));
        EXPECT_EQ(TestFiles::read(copy), TestFiles::read(source)) << name;
        // Each staged copy must keep both its contents and its permission bits, so the scripts
        // stay runnable.
        EXPECT_EQ(TestFiles::mode(copy), TestFiles::mode(source)) << name;
    }
    // The glyphs are compiled into the program, as in a bundle.
    EXPECT_FALSE(QFileInfo::exists(staged + QStringLiteral("/symbols")));
    // SKERROW_RESOURCES replaces the root, and a relative name is simply joined under it.
    qputenv("SKERROW_RESOURCES", "/opt/skerrow-test");
    EXPECT_EQ(Resources::path(QStringLiteral("flags/jp.svg")), QStringLiteral("/opt/skerrow-test/flags/jp.svg"));
    qunsetenv("SKERROW_RESOURCES");
}
