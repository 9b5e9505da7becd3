#include "fakes/TunnelGraph.h"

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
    parts.makeVultr = [api = vultr](const QString&) -> std::shared_ptr<VultrAPI> { return api; };
    parts.ssh = ssh;
    parts.timing = BuildTiming::live();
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
