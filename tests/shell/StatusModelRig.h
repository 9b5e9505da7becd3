#pragma once

#include "fakes/FakeControlAPI.h"
#include "fakes/ManualClock.h"
#include "fakes/StandInServices.h"
#include "fakes/TunnelGraph.h"
#include "platform/Settings.h"
#include "provider/URLSessionTransport.h"
#include "support/TestFiles.h"
#include "tunnel/TunnelModel.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A clock whose wall time can be stepped (as when the user or NTP sets the clock) while its
// monotonic reading goes on undisturbed.
class SteppedClock : public ManualClock
{
public:
    [[nodiscard]] QDateTime now() const override { return ManualClock::now().addSecs(m_step); }
    void stepWall(qint64 seconds) { m_step += seconds; }

private:
    qint64 m_step = 0;
};

// A tunnel model over temporary folders whose helper reports a running tunnel, with the control
// API client pointed at a stand-in API on loopback.
struct StatusModelRig
{
    StatusModelRig()
    {
        EXPECT_TRUE(TestFiles::write(
            helperDir + QStringLiteral("/server.json"), R"({"name":"Tokyo & Co","server":"203.0.113.7","port":443})"));
        EXPECT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), "smart\n"));
        EXPECT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/status"), "running smart since now\n"));
        EXPECT_TRUE(TestFiles::write(helperDir + QStringLiteral("/run/api-secret"), api.secret().toUtf8()));
    }

    std::unique_ptr<TunnelModel> makeModel()
    {
        const HelperPaths paths(helperDir, stateDir);
        TunnelWatchers watchers;
        watchers.health = std::make_unique<HealthCheck>(transport, clock, paths,
            HealthCheck::Addresses { api.base(), api.probePage(), QUrl(QStringLiteral("https://test.example/")) });
        return std::make_unique<TunnelModel>(
            graph.services(settings, clock, paths, standIns.services(), std::move(watchers)));
    }

    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    QString stateDir = dir.filePath(QStringLiteral("state"));
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    StandInServices standIns { dir.path() };
    TunnelGraph graph;
    SteppedClock clock;
    FakeControlAPI api;
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>();
};
