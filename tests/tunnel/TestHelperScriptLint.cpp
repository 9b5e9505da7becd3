// The helper's scripts and the test stand-ins that play system programs parse and pass
// shellcheck.
#include "fakes/TunneldProcess.h"
#include "support/ProcessResult.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Each instance receives one script path relative to the source tree and checks that single
// script.
class ScriptLint : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ScriptLint, ParsesAndPassesShellcheck)
{
    // sourceFile resolves the relative path inside the source tree; the executable bit is checked
    // first, and the failure message names the script.
    const QString path = TunneldProcess::sourceFile(QLatin1String(GetParam()));
    ASSERT_TRUE(QFileInfo(path).isExecutable()) << GetParam();
    // bash -n only parses the script, so a syntax error shows up without running anything;
    // runProcess returns the exit code and the output.
    const ProcessResult syntax = runProcess(QStringLiteral("bash"), { QStringLiteral("-n"), path });
    EXPECT_EQ(syntax.code, 0) << syntax.output.toStdString();
    // With -x, shellcheck also follows the files each script sources.
    const ProcessResult check = runProcess(QStringLiteral("shellcheck"), { QStringLiteral("-x"), path });
    EXPECT_EQ(check.code, 0) << check.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptLint,
    ::testing::Values("resources/install-helper.sh", "resources/uninstall-helper.sh", "resources/tunneld.sh",
        "tests/fakes/bin/systemctl", "tests/fakes/bin/warp-cli", "tests/fakes/polkit-world.sh",
        "tests/fakes/with-accounts.sh"),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so the last suffix and every
        // dash are dropped: "resources/install-helper.sh" becomes "installhelper" and
        // "tests/fakes/bin/warp-cli" becomes "warpcli".
        std::string name = QFileInfo(QLatin1String(info.param)).completeBaseName().toStdString();
        std::erase(name, '-');
        return name;
    });

} // namespace
