#pragma once

#include "builder/ServerBuilder.h"
#include "fakes/FakeBuildHost.h"
#include "fakes/FakeSSHRunner.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/FakeVultrAPI.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class Clock;

// A real ServerBuilder in test configuration for the views: its state folder in a temporary
// folder, the in-memory provider, keychain, SSH runner and tunnel side, and connect times the
// test sets per location. The clock is the test's.
//
//     BuilderRig rig(clock);
//     rig.times = { { "nrt", 42.4 }, { "sgp", 20 } };
//     auto builder = rig.make();
//     rig.toConfirm(*builder); // key saved, locations measured, the confirm screen shows
class BuilderRig
{
public:
    explicit BuilderRig(Clock& clock);
    // Lets every call still held on the provider answer (see FakeVultrAPI::releaseAll()).
    ~BuilderRig();

    // The builder over `locations` (the bundled table when empty).
    [[nodiscard]] std::unique_ptr<ServerBuilder> make(QList<Region> locations = {});
    // Saves a key, begins the set-up and lets it run to the confirm screen.
    void toConfirm(ServerBuilder& builder);

    static const QString key;

    QTemporaryDir dir;
    std::shared_ptr<FakeSecretStore> secret = std::make_shared<FakeSecretStore>();
    std::shared_ptr<FakeVultrAPI> api = std::make_shared<FakeVultrAPI>();
    std::shared_ptr<FakeSSHRunner> ssh = std::make_shared<FakeSSHRunner>();
    FakeBuildHost host;
    // Connect times in milliseconds by location id; a location without one is not measured.
    QHash<QString, std::optional<double>> times;

private:
    Clock& m_clock;
};
