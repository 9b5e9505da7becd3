#pragma once

#include "handoff/QRCamera.h"
#include "platform/Updates.h"
#include "tunnel/TunnelModel.h"

#include <memory>

class BuilderRig;
class FakeSSHRunner;
class FakeSecretStore;
class FakeVultrAPI;

// The tunnel model's services put together the way the application puts them together, with
// stand-ins where the live graph reaches the outside world: a secret store in memory, an SSH
// runner that reaches no server, one scripted provider client for every key, and probes that
// measure nothing unless a test says otherwise. A test fills in what it looks at (watchers,
// builder parts) before it makes the model.
struct TunnelGraph
{
    std::shared_ptr<FakeSecretStore> secret;
    std::shared_ptr<FakeSSHRunner> ssh;
    std::shared_ptr<FakeVultrAPI> vultr;

    TunnelGraph();
    TunnelGraph(const TunnelGraph&) = delete;
    TunnelGraph& operator=(const TunnelGraph&) = delete;

    // The builder's parts over the stand-ins above: the bundled locations, the live timing, no
    // installer script, a device called "Test".
    [[nodiscard]] TunnelModel::BuilderParts builderParts() const;

    // The builder's parts as `rig` makes its builder (its provider, keychain, SSH runner and
    // connect times), for view tests that drive the builder through the rig.
    static void useRig(TunnelModel::BuilderParts& parts, BuilderRig& rig);

    // Everything the model is made with; `watchers` default to none (inert parts).
    [[nodiscard]] TunnelModel::Services services(
        Settings& settings, Clock& clock, HelperPaths paths, TunnelServices acting, TunnelWatchers watchers = {}) const;
};
