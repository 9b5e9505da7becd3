/*
 * Makes the fakes once and hands the same pointers to every BuilderParts and Services built from
 * them. A test that scripts graph.vultr or graph.ssh therefore changes what the model it makes
 * will see. useRig instead points a set of parts at a BuilderRig's pieces.
 */
#include "fakes/TunnelGraph.h"

#include "fakes/BuilderRig.h"
#include "fakes/FakeSSHRunner.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/FakeVultrAPI.h"
#include "platform/BuildInfo.h"

TunnelGraph::TunnelGraph()
    : secret(std::make_shared<FakeSecretStore>())
    , ssh(std::make_shared<FakeSSHRunner>())
    , vultr(std::make_shared<FakeVultrAPI>())
{
}

TunnelModel::BuilderParts TunnelGraph::builderParts() const
{
    TunnelModel::BuilderParts parts;
    parts.secret = secret;
    // The key is ignored: every key gets the same client.
    parts.makeVultr = [api = vultr](const QString&) -> std::shared_ptr<VultrAPI> { return api; };
    parts.ssh = ssh;
    parts.timing = BuildTiming::live();
    // Every region measures no time and every address counts as unreachable.
    parts.measure = [](Region, CancelToken) -> QCoro::Task<std::optional<double>> { co_return std::nullopt; };
    parts.reach = [](QString, CancelToken) -> QCoro::Task<bool> { co_return false; };
    parts.release = ServerRelease::of(BuildInfo::bundled());
    parts.deviceName = QStringLiteral("Test");
    parts.locations = Region::all(BuildInfo::bundled());
    return parts;
}

TunnelModel::Services TunnelGraph::services(
    Settings& settings, Clock& clock, HelperPaths paths, TunnelServices acting, TunnelWatchers watchers) const
{
    // Builder parts are built anew on each call. Milestones, updates, camera and wake are left
    // empty.
    return TunnelModel::Services {
        .settings = settings,
        .clock = clock,
        .paths = std::move(paths),
        .build = BuildInfo::bundled(),
        .acting = std::move(acting),
        .watchers = std::move(watchers),
        .builder = builderParts(),
        .milestones = {},
        .updates = nullptr,
        .camera = nullptr,
        .wake = nullptr,
    };
}

void TunnelGraph::useRig(TunnelModel::BuilderParts& parts, BuilderRig& rig)
{
    parts.secret = rig.secret;
    // Each key asked for is recorded in the rig's keys before its one client is returned.
    parts.makeVultr = [api = rig.api](const QString& key) -> std::shared_ptr<VultrAPI> {
        api->keys.append(key);
        return api;
    };
    parts.ssh = rig.ssh;
    // The rig is captured by address, so it must outlive the parts. A region with no entry in
    // times measures no time.
    parts.measure = [rig = &rig](Region region, CancelToken) -> QCoro::Task<std::optional<double>> {
        co_return rig->times.value(region.id, std::nullopt);
    };
    parts.reach = [](QString, CancelToken) -> QCoro::Task<bool> { co_return true; };
    parts.installScript = QStringLiteral("#!/bin/bash\ntrue\n");
    parts.release = ServerRelease::of(BuildInfo::bundled());
    parts.deviceName = QStringLiteral("Studio");
    // Stocks the rig's provider only in the locations the parts already hold, so the parts should
    // have them before this call.
    rig.api->stockEverywhere(parts.locations);
}
