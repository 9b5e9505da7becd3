#pragma once

#include "fakes/BuilderRig.h"
#include "fakes/ManualClock.h"
#include "fakes/StandInServices.h"
#include "fakes/TunnelGraph.h"
#include "platform/Settings.h"
#include "tunnel/TunnelModel.h"

#include <QTemporaryDir>

#include <memory>

// The tunnel model with everything it owns, over temporary folders and the stand-in services,
// without watchers; its builder runs over the rig's stand-ins, so a view test drives the set-up
// through `rig`. makeTunnel() makes the model, after whatever the test lays out in the helper's
// folder or the settings for the model to start from.
class RiggedTunnel
{
public:
    void makeTunnel()
    {
        auto parts
            = graph.services(settings, clock, HelperPaths(helperDir, stateDir), standIns.services(), TunnelWatchers {});
        TunnelGraph::useRig(parts.builder, rig);
        tunnel = std::make_unique<TunnelModel>(std::move(parts));
    }

    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    QString stateDir = dir.filePath(QStringLiteral("state"));
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    StandInServices standIns { dir.path() };
    ManualClock clock;
    BuilderRig rig { clock };
    TunnelGraph graph;
    std::unique_ptr<TunnelModel> tunnel;
};
