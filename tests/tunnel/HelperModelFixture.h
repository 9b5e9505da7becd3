#pragma once

#include "fakes/FakeClipboard.h"
#include "fakes/FakeDialogs.h"
#include "fakes/HelperBundle.h"
#include "fakes/ManualClock.h"
#include "fakes/SampleProfile.h"
#include "fakes/StandInPkexec.h"
#include "fakes/TunnelGraph.h"
#include "fakes/TunneldProcess.h"
#include "platform/Admin.h"
#include "platform/LoginItem.h"
#include "platform/Settings.h"
#include "support/TestFiles.h"
#include "tunnel/TunnelModel.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

// A tunnel model whose helper is installed for real: the helper's own scripts run as root behind
// the stand-in pkexec (or directly, as the live runner does for root), into a temporary root
// folder, with the stand-in systemctl on PATH. Its state folder, settings, login item, alerts and
// clipboard are the test's own.
class HelperModelFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("root"));
    QString helperDir = root + QStringLiteral("/var/lib/skerrow");
    QString stateDir = dir.filePath(QStringLiteral("home/state"));
    QString legacyHelperDir = dir.filePath(QStringLiteral("legacy-helper"));
    QString legacyStateDir = stateDir + QStringLiteral("/legacy-tunnel");
    // The application's bundle, which ships the stand-in engine.
    HelperBundle bundle;
    QString resources = bundle.resources();
    QString systemctlLog = dir.filePath(QStringLiteral("systemctl.log"));
    QString userName = QStringLiteral("root");

    StandInPkexec pkexec;
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    ManualClock clock;
    std::unique_ptr<Admin> admin = std::make_unique<Admin>(Admin::Options {});
    LoginItem loginItem { dir.filePath(QStringLiteral("autostart/skerrow.desktop")), QStringLiteral("/bin/true") };
    FakeDialogs dialogs;
    FakeClipboard clipboard;
    TunnelGraph graph;

    void SetUp() override
    {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the helper's scripts install as root";
        }
        ASSERT_TRUE(bundle.isValid());
        pkexec.setEnv("SKERROW_ROOT", root);
        pkexec.setEnv("FAKE_SYSTEMCTL_LOG", systemctlLog);
    }

    std::unique_ptr<TunnelModel> makeModel()
    {
        return std::make_unique<TunnelModel>(
            graph.services(settings, clock, HelperPaths(helperDir, stateDir, legacyHelperDir, legacyStateDir),
                TunnelServices { *admin, loginItem, dialogs, clipboard, resources, userName }));
    }

    // Waits for the install or removal the model runs in a task of its own.
    static bool settled(TunnelModel& model)
    {
        return QTest::qWaitFor([&] { return !model.busy(); }, 30000);
    }

    // Files in the state folder other than the copy (left-over temporary profiles).
    QStringList strayFiles() const
    {
        QStringList names = QDir(stateDir).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("profile.json"));
        return names;
    }

    [[nodiscard]] QString installedServer() const { return helperDir + QStringLiteral("/server.json"); }
    [[nodiscard]] QByteArray copy() const { return TestFiles::read(stateDir + QStringLiteral("/profile.json")); }
};
