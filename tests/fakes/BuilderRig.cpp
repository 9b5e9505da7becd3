/*
 * Builds a real ServerBuilder over the rig's fakes and drives it to the confirm screen: make()
 * stocks the fake provider, records each API key the builder passes in, answers connect times from
 * `times` and attaches the fake host; toConfirm() saves the key and begins.
 */
#include "fakes/BuilderRig.h"

#include "builder/ServerRelease.h"
#include "fakes/ManualClock.h"
#include "platform/BuildInfo.h"

const QString BuilderRig::key = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

BuilderRig::BuilderRig(Clock& clock)
    : m_clock(clock)
{
}

BuilderRig::~BuilderRig()
{
    // Runs before the shared fakes are released by the members, so calls still held on the
    // provider get their answers.
    api->releaseAll();
}

std::unique_ptr<ServerBuilder> BuilderRig::make(QList<Region> locations)
{
    if (locations.isEmpty()) {
        // An empty list falls back to every bundled region.
        locations = Region::all(BuildInfo::bundled());
    }
    api->stockEverywhere(locations);
    auto builder = std::make_unique<ServerBuilder>(
        BuildFiles(dir.path()), secret,
        [this](const QString& apiKey) {
            api->keys.append(apiKey);
            return api;
        },
        ssh, BuildTiming(),
        [this](Region region, CancelToken) -> QCoro::Task<std::optional<double>> {
            // A location missing from `times` yields nullopt, so it counts as not measured.
            co_return times.value(region.id, std::nullopt);
        },
        [](QString, CancelToken) -> QCoro::Task<bool> { co_return true; }, QStringLiteral("#!/bin/bash\ntrue\n"),
        ServerRelease::of(BuildInfo::bundled()), QStringLiteral("Studio"), locations, [](FunnelStep) {}, m_clock);
    builder->setHost(&host);
    return builder;
}

void BuilderRig::toConfirm(ServerBuilder& builder)
{
    // The key is in the fake keychain before begin(), so the builder starts with a saved key.
    secret->secret = key;
    builder.begin();
    ManualClock::settle();
}
