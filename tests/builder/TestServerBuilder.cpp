// The builder as the pages see it: its published values, the key entry and the location choice,
// with in-memory stand-ins for the provider, the keychain, SSH and the tunnel side.
#include "builder/ServerBuilder.h"
#include "fakes/FakeBuildHost.h"
#include "fakes/FakeSSHRunner.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/FakeVultrAPI.h"
#include "fakes/ManualClock.h"
#include "platform/BuildInfo.h"
#include "provider/FunnelStep.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Action = BuildProblem::Action;
using Retry = BuildProblem::Retry;
using Kind = SetupScreen::Kind;

namespace {

// Tests drive a ServerBuilder only through its public calls (begin, beginReplace, resume, paste,
// checkClipboard, choose, perform, close) and check what it publishes: the screen, the ranking,
// the latencies, the flags and the signals. The fixture builds each builder over a temporary
// directory, a shared FakeSecretStore, one FakeVultrAPI that the key factory hands out for every
// key, a FakeSSHRunner, a FakeBuildHost and a ManualClock. Location latencies come from the
// `times` table. Queued work runs only when settle() turns the loop, so every action is followed
// by settle() before its results are read. The fakes log what was asked of them (api calls,
// keychain operations, host pause counts, funnel milestones), and assertions compare those logs
// with exact sequences.
const QString goodKey = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
// The same length and characters as goodKey in reverse order, so it passes the local shape check
// and is sent to the provider; tests use it as the key whose check a later one supersedes.
const QString otherKey = QStringLiteral("ZYXWVUTSRQPONMLKJIHGFEDCBA9876543210");

// Looks up a bundled region by id and dereferences the result without checking it; the tests only
// ever pass nrt, itm, icn and sgp.
Region region(const char* id)
{
    return *Region::named(QLatin1String(id), BuildInfo::bundled());
}

} // namespace

// The shared fixture; each test makes its own builder with make() or makeMeasured() after
// arranging the files and fakes that the builder reads when it is constructed.
class ServerBuilderTest : public ::testing::Test
{
protected:
    // A call still held at the end waits on the fake, which its waiting frame keeps alive; let
    // it answer, so both go once the program's last turns of the event loop run.
    ~ServerBuilderTest() override { api->releaseAll(); }

    // Every bundled location starts out with plans available, so ranking covers all of them unless
    // a test removes a location from api->availability or clears it.
    ServerBuilderTest() { api->stockEverywhere(Region::all(BuildInfo::bundled())); }

    // Each key the builder hands to the factory is appended to api->keys, so api->keys lists every
    // key a provider client was made for, including checks that were later dropped.
    std::unique_ptr<ServerBuilder> make()
    {
        // The builder is constructed over the same directory that the tests write through
        // BuildFiles, so saved jobs, managed servers and pending deletions set up beforehand are
        // what it reads.
        auto made = std::make_unique<ServerBuilder>(
            BuildFiles(dir.path()), secret,
            [this](const QString& key) {
                api->keys.append(key);
                return api;
            },
            ssh, BuildTiming(),
            [this](Region region, CancelToken) -> QCoro::Task<std::optional<double>> {
                // Records each location measured, so a test can show that a location was skipped.
                measured.append(region.id);
                // A location missing from `times` measures as no answer (nullopt).
                co_return times.value(region.id, std::nullopt);
            },
            [](QString, CancelToken) -> QCoro::Task<bool> { co_return true; }, QStringLiteral("#!/bin/bash\ntrue\n"),
            ServerRelease::of(BuildInfo::bundled()), QStringLiteral("Studio"), Region::all(BuildInfo::bundled()),
            [this](FunnelStep step) { milestones.append(step.rawValue()); }, clock);
        // The host is attached after construction; the builder does not own it, as
        // TheHostIsHeldWeakly shows.
        made->setHost(&host);
        return made;
    }

    // The builder with every location measured: sgp fastest, then itm, nrt, icn.
    std::unique_ptr<ServerBuilder> makeMeasured()
    {
        // Sorted by these latencies (20, 40, 60, 80 ms) the ranking is sgp, itm, nrt, icn, which
        // is the order ASavedKeyIsCheckedAndTheFastestLocationIsOffered expects.
        times = { { QStringLiteral("nrt"), 60 }, { QStringLiteral("itm"), 40 }, { QStringLiteral("icn"), 80 },
            { QStringLiteral("sgp"), 20 } };
        return make();
    }

    // Lets the waiting coroutine steps run so that the builder's state is final before the
    // assertions read it.
    static void settle() { ManualClock::settle(); }

    // A problem screen.
    static SetupScreen problem(QString message, QList<Action> actions, Retry retry)
    {
        // Builds the expected problem screen from the message, the actions and the retry mode, so
        // it can be compared whole with builder->screen().
        return SetupScreen::problem(BuildProblem { std::move(message), std::move(actions), retry });
    }

    // Must run before make(), because the builder reads the managed server when it is constructed;
    // `kept` sets the keep flag, which canKeep() and replacingKept() report.
    void saveManaged(const char* id, const char* location, bool kept = false)
    {
        ManagedServer server;
        server.instanceID = QLatin1String(id);
        server.region = QLatin1String(location);
        // An address from the documentation range reserved by RFC 5737.
        server.address = QStringLiteral("192.0.2.7");
        if (kept) {
            server.keep = true;
        }
        BuildFiles(dir.path()).saveManaged(server);
    }

    // Removed when the fixture is destroyed, together with every file the builder wrote.
    QTemporaryDir dir;
    // Shared with the builder, so a test can preset secret->secret or refuseSet and read back what
    // the builder stored or removed.
    std::shared_ptr<FakeSecretStore> secret = std::make_shared<FakeSecretStore>();
    // The same instance is returned for every key, so its call log covers all provider clients.
    std::shared_ptr<FakeVultrAPI> api = std::make_shared<FakeVultrAPI>();
    std::shared_ptr<FakeSSHRunner> ssh = std::make_shared<FakeSSHRunner>();
    // Declared after the API, so it outlives nothing the builder needs; the builder only points at
    // it.
    FakeBuildHost host;
    ManualClock clock;
    // Latency per location id; cleared or left empty to make measuring return nothing.
    QHash<QString, std::optional<double>> times;
    QStringList measured;
    // Raw values of the FunnelStep milestones the builder reports, in order.
    QStringList milestones;
};

// --- state ---

TEST_F(ServerBuilderTest, StartsEmptyAndReadsTheManagedServer)
{
    // A kept managed server is on disk, so construction alone must make managed() and canKeep()
    // true while every other published value stays empty.
    saveManaged("inst-7", "itm", true);
    auto builder = make();
    EXPECT_EQ(builder->screen(), std::nullopt);
    EXPECT_EQ(builder->job(), std::nullopt);
    EXPECT_FALSE(builder->showLocations());
    EXPECT_FALSE(builder->confirmingCancel());
    EXPECT_TRUE(builder->rankedRegions().isEmpty());
    EXPECT_EQ(builder->fastestID(), std::nullopt);
    EXPECT_TRUE(builder->latencies().isEmpty());
    EXPECT_EQ(builder->replacing(), std::nullopt);
    EXPECT_EQ(builder->replacedAt(), std::nullopt);
    ASSERT_TRUE(builder->managed());
    EXPECT_EQ(builder->managed()->instanceID, QStringLiteral("inst-7"));
    EXPECT_TRUE(builder->canKeep());
    EXPECT_FALSE(builder->isBuilding());
    EXPECT_FALSE(builder->setupInProgress());
    // Nothing was asked of anyone.
    EXPECT_TRUE(api->calls.isEmpty());
    EXPECT_TRUE(secret->operations.isEmpty());
    EXPECT_EQ(host.pauseCalls + host.endPauseCalls, 0);
}

TEST_F(ServerBuilderTest, ADamagedServerFileLeavesNoManagedServerAndIsSetAside)
{
    // Malformed JSON at the managed-server path; the builder must start without a managed server
    // and move the file to server.json.corrupt.
    QFile file(QDir(dir.path()).filePath(QStringLiteral("server.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    auto builder = make();
    EXPECT_EQ(builder->managed(), std::nullopt);
    EXPECT_FALSE(builder->canKeep());
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("server.json.corrupt"))));
}

TEST_F(ServerBuilderTest, TheDefaultTimingIsTheLiveOne)
{
    // Limits are compared as plain integers, in seconds as the stage tests' stop times show (a 600
    // start-up limit stops at second 602).
    const BuildTiming live = ServerBuilder::Timing::live();
    EXPECT_EQ(ServerBuilder::Timing(), live);
    EXPECT_EQ(live.poll, 2s);
    EXPECT_EQ(live.startupLimit, 600);
    EXPECT_EQ(live.sshLimit, 300);
    EXPECT_EQ(live.stallLimit, 600);
    EXPECT_EQ(live.connectLimit, 90);
    EXPECT_EQ(live.deleteRetry, 20s);
}

TEST_F(ServerBuilderTest, TheTunnelPausedNoteNamesTheProduct)
{
    EXPECT_EQ(ServerBuilder::tunnelPausedNote(),
        QStringLiteral(
            "Skerrow is off for now, because your server isn't answering. It comes back on when this is done."));
}

TEST_F(ServerBuilderTest, TheHostIsHeldWeakly)
{
    // While a host is attached, tunnelPaused() reports the host's paused flag.
    auto builder = make();
    host.paused = true;
    EXPECT_TRUE(builder->tunnelPaused());
    {
        // Destroyed at the end of the block; the builder must then report no host rather than keep
        // a pointer to it.
        FakeBuildHost shortLived;
        builder->setHost(&shortLived);
        EXPECT_EQ(builder->host(), &shortLived);
    }
    EXPECT_EQ(builder->host(), nullptr);
    EXPECT_FALSE(builder->tunnelPaused());
    // Without a host the key check goes on all the same.
    builder->paste(goodKey);
    settle();
    EXPECT_EQ(builder->screen()->kind(), Kind::confirm);
}

// --- the screen rule ---

TEST_F(ServerBuilderTest, EveryScreenResetsTheLocationGridAndTheCancelQuestion)
{
    secret->secret = goodKey;
    auto builder = makeMeasured();
    builder->begin();
    settle();
    // Reaching confirm means the key was checked and the ranking built, so the two flags set next
    // are ones the builder had already published.
    ASSERT_EQ(builder->screen(), SetupScreen::confirm(region("sgp")));
    builder->setShowLocations(true);
    builder->setConfirmingCancel(true);
    QSignalSpy screenChanges(builder.get(), &ServerBuilder::screenChanged);
    // The same screen again still resets both.
    builder->choose(region("sgp"));
    EXPECT_FALSE(builder->showLocations());
    EXPECT_FALSE(builder->confirmingCancel());
    EXPECT_EQ(screenChanges.count(), 0);
}

TEST_F(ServerBuilderTest, ResumingASavedJobShowsItsBuild)
{
    // A saved job in the install stage with an address; the SSH runner never answers, so the
    // resumed run stays in install waiting for the server.
    BuildJob job;
    job.region = region("nrt");
    job.stage = BuildStage::install;
    job.instanceID = QStringLiteral("inst-1");
    // The server does not answer yet: the install stage waits for it.
    job.ip = QStringLiteral("192.0.2.7");
    BuildFiles(dir.path()).saveJob(job);
    secret->secret = goodKey;
    auto builder = make();
    builder->resume();
    settle();
    EXPECT_TRUE(builder->isBuilding());
    EXPECT_TRUE(builder->setupInProgress());
    EXPECT_EQ(builder->job()->stage, BuildStage::install);
    // A pause is not ended while a build is running.
    EXPECT_EQ(host.endPauseCalls, 0);
}

// --- key entry ---

TEST_F(ServerBuilderTest, WithoutAnyKeyTheKeyEntryShowsAndTheStepIsCountedEachTime)
{
    // Nothing in the keychain, so begin stops on the key entry without calling the provider.
    auto builder = make();
    builder->begin();
    settle();
    EXPECT_EQ(builder->screen(), SetupScreen::connect());
    builder->begin();
    settle();
    // Each begin reports its own vultr_step, even when the screen does not change.
    EXPECT_EQ(milestones, (QStringList { QStringLiteral("vultr_step"), QStringLiteral("vultr_step") }));
    EXPECT_TRUE(api->calls.isEmpty());
}

TEST_F(ServerBuilderTest, ASavedKeyIsCheckedAndTheFastestLocationIsOffered)
{
    secret->secret = goodKey;
    auto builder = makeMeasured();
    QList<std::optional<SetupScreen>> screens;
    // Runs on every screen change and records each screen in turn, so the intermediate checkingKey
    // screen is also caught.
    QObject::connect(builder.get(), &ServerBuilder::screenChanged, builder.get(), [&] {
        screens.append(builder->screen());
        if (builder->screen() && builder->screen()->is(Kind::confirm)) {
            // The ranking is published before the screen that shows it.
            EXPECT_EQ(builder->rankedRegions().size(), 4);
        }
    });
    builder->begin();
    settle();
    EXPECT_EQ(screens,
        (QList<std::optional<SetupScreen>> { SetupScreen::checkingKey(), SetupScreen::confirm(region("sgp")) }));
    // Ranked by the latencies set in makeMeasured; sgp at 20 ms is the fastest.
    EXPECT_EQ(builder->rankedRegions(), (QList<Region> { region("sgp"), region("itm"), region("nrt"), region("icn") }));
    EXPECT_EQ(builder->fastestID(), QStringLiteral("sgp"));
    EXPECT_EQ(builder->latencies().value(QStringLiteral("icn")), 80);
    // The price comes from the fake provider's plans for that location.
    EXPECT_EQ(builder->price(region("icn")), 5.0);
    EXPECT_EQ(api->keys, QStringList { goodKey });
    // The key check, the plan list and the image lookup come once each, then one availablePlans
    // call for each of the four ranked locations.
    EXPECT_EQ(api->operations(),
        (QStringList { QStringLiteral("checkKey"), QStringLiteral("plans"), QStringLiteral("ubuntuOSID"),
            QStringLiteral("availablePlans"), QStringLiteral("availablePlans"), QStringLiteral("availablePlans"),
            QStringLiteral("availablePlans") }));
    // One pause call for the key check; the host was not broken, and the call is still made.
    EXPECT_EQ(host.pauseCalls, 1);
    EXPECT_EQ(milestones, QStringList { QStringLiteral("vultr_key_ok") });
    // A key that passes its check is left in the keychain as it was.
    EXPECT_EQ(secret->secret, goodKey);
}

TEST_F(ServerBuilderTest, ABrokenTunnelIsPausedForTheSetUp)
{
    secret->secret = goodKey;
    // A broken host tunnel is paused before the key check, and the check still reaches confirm.
    host.broken = true;
    auto builder = make();
    builder->begin();
    settle();
    EXPECT_TRUE(builder->tunnelPaused());
    EXPECT_EQ(builder->screen()->kind(), Kind::confirm);
}

TEST_F(ServerBuilderTest, BeginWithAManagedServerReplacesItInItsOwnLocation)
{
    // Not kept, so replacingKept() is false while replacing() names the old instance.
    saveManaged("inst-old", "icn");
    secret->secret = goodKey;
    auto builder = makeMeasured();
    builder->begin();
    settle();
    EXPECT_EQ(builder->replacing(), QStringLiteral("inst-old"));
    EXPECT_FALSE(builder->replacingKept());
    // Not the fastest: the server being replaced is offered in its own location.
    EXPECT_EQ(builder->screen(), SetupScreen::confirm(region("icn")));
}

TEST_F(ServerBuilderTest, AReplacementWhoseLocationIsNoLongerUsableOffersTheFastest)
{
    saveManaged("inst-old", "icn", true);
    // icn has no plans now, so it is neither measured nor priced, and the replacement falls back
    // to the fastest location.
    api->availability.remove(QStringLiteral("icn"));
    secret->secret = goodKey;
    auto builder = makeMeasured();
    builder->beginReplace();
    settle();
    EXPECT_TRUE(builder->replacingKept());
    EXPECT_EQ(builder->screen(), SetupScreen::confirm(region("sgp")));
    EXPECT_EQ(builder->price(region("icn")), std::nullopt);
    EXPECT_FALSE(measured.contains(QStringLiteral("icn")));
}

TEST_F(ServerBuilderTest, AReplacementWithoutAKeyDropsThePreferredLocation)
{
    // With no key stored, beginReplace shows the key entry; the key taken from the clipboard then
    // leads to the fastest location instead of icn, while replacing() still names the old server.
    saveManaged("inst-old", "icn");
    auto builder = makeMeasured();
    builder->beginReplace();
    settle();
    ASSERT_EQ(builder->screen(), SetupScreen::connect());
    builder->checkClipboard(goodKey);
    settle();
    EXPECT_EQ(builder->screen(), SetupScreen::confirm(region("sgp")));
    EXPECT_EQ(builder->replacing(), QStringLiteral("inst-old"));
}

TEST_F(ServerBuilderTest, TheClipboardIsTriedOnlyOnTheKeyEntry)
{
    auto builder = make();
    // Before any screen is shown the clipboard is ignored: no screen and no provider call.
    builder->checkClipboard(goodKey);
    settle();
    EXPECT_EQ(builder->screen(), std::nullopt);
    EXPECT_TRUE(api->calls.isEmpty());

    builder->begin();
    settle();
    // The trailing newline is trimmed; api->keys shows the bare key.
    builder->checkClipboard(goodKey + QStringLiteral("\n"));
    settle();
    EXPECT_EQ(builder->screen()->kind(), Kind::confirm);
    EXPECT_EQ(api->keys, QStringList { goodKey });
}

TEST_F(ServerBuilderTest, AnInvalidKeyLeavesTheKeychainAndIsNotTriedAgainFromTheClipboard)
{
    // A stored key that fails its check is removed from the keychain, and the entry shows the
    // invalid-key message.
    secret->secret = QStringLiteral("an-old-stored-key-123");
    // The count of 2 makes the stored key's check and the first clipboard check both fail.
    api->failNext(QStringLiteral("checkKey"), VultrError::invalidKey(), 2);
    auto builder = make();
    builder->begin();
    settle();
    EXPECT_EQ(builder->screen(), SetupScreen::connect());
    EXPECT_EQ(builder->keyMessage(), QStringLiteral("That key isn't valid. Copy it again from Vultr."));
    EXPECT_EQ(secret->secret, std::nullopt);

    // The clipboard key fails too; the builder remembers that text as already tried.
    builder->checkClipboard(goodKey);
    settle();
    EXPECT_EQ(builder->screen(), SetupScreen::connect());
    // The same text on the clipboard the next time the panel opens: not checked again.
    builder->checkClipboard(goodKey);
    settle();
    // Two checks so far: the stored key and the first clipboard read. The repeated clipboard text
    // did not cause a third.
    EXPECT_EQ(api->callsOf(QStringLiteral("checkKey")).size(), 2);
    // The paste button checks it again.
    builder->paste(goodKey);
    settle();
    EXPECT_EQ(api->callsOf(QStringLiteral("checkKey")).size(), 3);
    EXPECT_EQ(builder->screen()->kind(), Kind::confirm);
    EXPECT_EQ(builder->keyMessage(), std::nullopt);
}

TEST_F(ServerBuilderTest, ARefusedNetworkShowsWhyAndTheSameClipboardKeyIsCheckedAgain)
{
    // Only the first check fails, and that one comes from the clipboard because no key is stored.
    api->failNext(QStringLiteral("checkKey"), VultrError::networkNotAllowed());
    auto builder = make();
    builder->begin();
    settle();
    builder->checkClipboard(goodKey);
    settle();
    EXPECT_EQ(builder->screen(), SetupScreen::connect());
    EXPECT_EQ(builder->keyMessage(),
        QStringLiteral("Vultr refused this network. In API settings, turn on Any IPv4 and Any IPv6."));
    // A network refusal says nothing about the key, so the same clipboard text is checked again
    // and now passes.
    builder->checkClipboard(goodKey);
    settle();
    EXPECT_EQ(api->callsOf(QStringLiteral("checkKey")).size(), 2);
    EXPECT_EQ(builder->screen()->kind(), Kind::confirm);
}

// One failing provider call during the key check: the operation to fail, the error it returns, and
// a name for the generated test.
struct OutageRow
{
    const char* name;
    QString operation;
    VultrError error;
};

// Gives gtest a readable name for each row in failure output.
void PrintTo(const OutageRow& row, std::ostream* out)
{
    *out << row.name;
}

class KeyCheckOutageTest : public ServerBuilderTest, public ::testing::WithParamInterface<OutageRow>
{
};

// Whichever of the three preparation calls fails, the screen shows the provider's own message with
// try-again and cancel, and no key-entry message.
TEST_P(KeyCheckOutageTest, ShowsTheProviderMessageAndKeepsTheKeyForTryAgain)
{
    const OutageRow& row = GetParam();
    api->failNext(row.operation, row.error);
    auto builder = make();
    builder->begin();
    settle();
    builder->paste(goodKey);
    settle();
    EXPECT_EQ(builder->screen(), problem(row.error.message(), { Action::tryAgain, Action::cancel }, Retry::restart));
    EXPECT_EQ(builder->keyMessage(), std::nullopt);
    // The next start checks the same key without asking, from the keychain or from memory.
    builder->begin();
    settle();
    EXPECT_EQ(builder->screen()->kind(), Kind::confirm);
    EXPECT_EQ(api->keys, (QStringList { goodKey, goodKey }));
}

// Each row fails a different step of the check: the key call itself, the plan list, and the image
// lookup.
INSTANTIATE_TEST_SUITE_P(ServerBuilder, KeyCheckOutageTest,
    ::testing::Values(OutageRow { "Unreachable", QStringLiteral("checkKey"), VultrError::unreachable() },
        OutageRow { "NeedsBillingWhileListingPlans", QStringLiteral("plans"), VultrError::needsBilling() },
        OutageRow { "ProviderFaultOnTheImage", QStringLiteral("ubuntuOSID"),
            VultrError::other(QStringLiteral("Ubuntu 24.04 isn't offered")) }),
    [](const auto& info) { return std::string(info.param.name); });

// A keyring whose unlock prompt is dismissed refuses the key: the check stops on a problem that
// says so, never on the confirm screen with a key the next launch would not find. "Try Again"
// checks the same key and stores it once the keyring takes it.
TEST_F(ServerBuilderTest, AKeyTheKeychainRefusesIsAProblemWithTryAgain)
{
    // The keychain refuses to store, so a key that passes its check must still stop on a problem
    // instead of reaching confirm.
    secret->refuseSet = true;
    auto builder = make();
    builder->begin();
    settle();
    builder->paste(goodKey);
    settle();
    EXPECT_EQ(builder->screen(),
        problem(
            QStringLiteral("The keyring didn't save your API key. Unlock the keyring when it asks, then try again."),
            { Action::tryAgain, Action::cancel }, Retry::restart));
    EXPECT_EQ(secret->secret, std::nullopt);
    // The ranking is not built while the key cannot be stored.
    EXPECT_TRUE(builder->rankedRegions().isEmpty());

    // Refused again: the same problem again, not a silent step on.
    builder->perform(Action::tryAgain);
    settle();
    EXPECT_EQ(builder->screen()->kind(), Kind::problem);

    secret->refuseSet = false;
    builder->perform(Action::tryAgain);
    settle();
    EXPECT_EQ(builder->screen()->kind(), Kind::confirm);
    EXPECT_EQ(secret->secret, goodKey);
    // Three checks of the same key: the paste and the two retries.
    EXPECT_EQ(api->keys, (QStringList { goodKey, goodKey, goodKey }));

    // Cancel on the problem closes the page. (The key kept in memory is checked at once.)
    secret->refuseSet = true;
    // Keychain emptied and refusing again; after close(), begin checks the key still held in
    // memory and hits the refusal at once.
    secret->secret.reset();
    builder->close();
    builder->begin();
    settle();
    ASSERT_EQ(builder->screen()->kind(), Kind::problem);
    builder->perform(Action::cancel);
    // Cancel on this problem clears the screen.
    EXPECT_EQ(builder->screen(), std::nullopt);
}

TEST_F(ServerBuilderTest, APasteThatHoldsNoKeySaysSoAndChangesNothingElse)
{
    auto builder = make();
    builder->begin();
    settle();
    // No text, empty text, a 19-character string and one with a space are all turned down locally
    // with the same message, and the entry screen stays.
    for (const auto& text : { std::optional<QString>(), std::optional(QStringLiteral("")),
             std::optional(QStringLiteral("ABCDEFGHIJKLMNOPQRS")),
             std::optional(QStringLiteral("ABCDEFGHIJ KLMNOPQRSTU")) }) {
        builder->paste(text);
        settle();
        EXPECT_EQ(
            builder->keyMessage(), QStringLiteral("The clipboard doesn't hold an API key. Copy it from Vultr first."));
        EXPECT_EQ(builder->screen(), SetupScreen::connect());
    }
    // None of them reached the provider.
    EXPECT_TRUE(api->calls.isEmpty());
}

TEST_F(ServerBuilderTest, APastedLowerCaseKeyIsTakenButNeverFromTheClipboardSilently)
{
    // Lower-case with dashes: a paste sends it for checking, but the clipboard read does not.
    const QString dashed = QStringLiteral("abcd-efgh-ijkl-mnop-qrst-uvwx");
    auto builder = make();
    builder->begin();
    settle();
    builder->checkClipboard(dashed);
    settle();
    EXPECT_TRUE(api->calls.isEmpty());
    builder->paste(dashed);
    settle();
    EXPECT_EQ(api->keys, QStringList { dashed });
}

TEST_F(ServerBuilderTest, ASupersededKeyCheckThatReturnsLateChangesNothing)
{
    auto builder = make();
    builder->begin();
    settle();
    // Checks are held until release, and the first answer to come back is marked invalid, so the
    // late verdict on otherKey tests whether a stale result can clear the keychain or the screen.
    api->hold(QStringLiteral("checkKey"));
    // The first answer, when it comes, calls the key invalid.
    api->failNext(QStringLiteral("checkKey"), VultrError::invalidKey());
    builder->paste(otherKey);
    settle();
    EXPECT_EQ(builder->screen(), SetupScreen::checkingKey());
    builder->paste(goodKey);
    settle();
    // Both checks are waiting, the superseded one first.
    EXPECT_EQ(api->waiting(QStringLiteral("checkKey")), 2);
    api->release(QStringLiteral("checkKey"));
    settle();
    // Only the current check counts: goodKey is stored and the ranking is built once; the invalid
    // verdict on otherKey removes nothing.
    EXPECT_EQ(builder->screen()->kind(), Kind::confirm);
    EXPECT_EQ(builder->keyMessage(), std::nullopt);
    EXPECT_EQ(secret->secret, goodKey);
    EXPECT_FALSE(secret->operations.contains(QStringLiteral("remove")));
    EXPECT_EQ(api->callsOf(QStringLiteral("plans")).size(), 1);
}

TEST_F(ServerBuilderTest, AnAcceptedButSupersededKeyIsNotStoredOrShown)
{
    auto builder = make();
    builder->begin();
    settle();
    // The check of otherKey is held; a new begin supersedes it before it answers.
    api->hold(QStringLiteral("checkKey"));
    builder->paste(otherKey);
    settle();
    // The user goes back to the start while the first key is being checked.
    builder->begin();
    settle();
    api->release(QStringLiteral("checkKey"));
    settle();
    // Its success arrives after begin, so nothing is stored, no plans are fetched and no milestone
    // is reported.
    EXPECT_EQ(builder->screen(), SetupScreen::connect());
    EXPECT_EQ(secret->secret, std::nullopt);
    EXPECT_TRUE(api->callsOf(QStringLiteral("plans")).isEmpty());
    EXPECT_FALSE(milestones.contains(QStringLiteral("vultr_key_ok")));
}

TEST_F(ServerBuilderTest, ACheckSupersededWhileTheTunnelPausesStopsBeforeTheProvider)
{
    auto builder = make();
    builder->begin();
    settle();
    // The host pause is held, so both pasted keys wait before reaching the provider.
    host.holdPause();
    builder->paste(otherKey);
    settle();
    builder->paste(goodKey);
    settle();
    host.releasePause();
    settle();
    // A client is made for each key, but only the latest key's check is sent once the pause ends.
    EXPECT_EQ(api->keys, (QStringList { otherKey, goodKey }));
    EXPECT_EQ(api->callsOf(QStringLiteral("checkKey")).size(), 1);
    EXPECT_EQ(builder->screen()->kind(), Kind::confirm);
}

TEST_F(ServerBuilderTest, TheBuilderGoingAwayMidCheckTouchesNothing)
{
    // The builder is destroyed while its check is held; the released answer must not go on to the
    // plan list.
    auto builder = make();
    builder->begin();
    settle();
    api->hold(QStringLiteral("checkKey"));
    builder->paste(goodKey);
    settle();
    builder.reset();
    api->release(QStringLiteral("checkKey"));
    settle();
    EXPECT_TRUE(api->callsOf(QStringLiteral("plans")).isEmpty());
}

TEST_F(ServerBuilderTest, AKeyGivenWhileABuildWaitsForOneContinuesThatBuild)
{
    BuildJob job;
    job.region = region("itm");
    job.stageStarted = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    job.stage = BuildStage::startUp;
    job.instanceID = QStringLiteral("inst-4");
    // A job in the start-up stage, saved with its instance id but no address.
    BuildFiles(dir.path()).saveJob(job);
    // Still starting: the start-up stage keeps asking for it.
    api->instanceList.append({ VultrInstance { QStringLiteral("inst-4"), QStringLiteral("pending"),
                                   QStringLiteral("none"), QStringLiteral("0.0.0.0"), std::nullopt },
        {}, {} });
    auto builder = make();
    builder->resume();
    settle();
    // No key anywhere: the saved build waits on the key entry.
    ASSERT_EQ(builder->screen(), SetupScreen::connect());
    // The resumed job is kept unchanged while the key entry waits.
    EXPECT_EQ(builder->job(), job);
    builder->paste(goodKey);
    settle();
    EXPECT_EQ(builder->screen(), SetupScreen::building());
    // After the key passes, the saved build continues: one status read and no plan, image or
    // location calls.
    EXPECT_EQ(api->operations(), (QStringList { QStringLiteral("checkKey"), QStringLiteral("instance") }));
    // An existing job's location is not measured again.
    EXPECT_TRUE(measured.isEmpty());
    // The run that goes on found the key and paused a broken tunnel first, as every run does.
    EXPECT_EQ(host.pauseCalls, 2);
}

TEST_F(ServerBuilderTest, AResumedJobWithoutItsTokenIsSavedWithTheNewOneBeforeAnythingElse)
{
    BuildJob job;
    job.region = region("nrt");
    job.stageStarted = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // A job record written by hand without its token field.
    QJsonObject record = job.toJson();
    record.remove(QStringLiteral("token"));
    QFile file(QDir(dir.path()).filePath(QStringLiteral("build.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(record).toJson());
    file.close();

    auto builder = make();
    builder->resume();
    settle();
    ASSERT_TRUE(builder->job());
    const auto saved = BuildFiles(dir.path()).loadJob();
    ASSERT_TRUE(saved);
    // Resume rewrote the file at once with a fresh token, so the next load no longer reports it
    // missing and the token on disk matches the one in memory.
    EXPECT_FALSE(saved->tokenWasMissing);
    // The token a server would be tagged with is the one on disk.
    EXPECT_EQ(saved->job.token, builder->job()->token);
}

TEST_F(ServerBuilderTest, BeginAndPasteAreIgnoredWhileBuilding)
{
    BuildJob job;
    job.region = region("itm");
    // Waiting for the installer, which asks nothing of the provider.
    job.stage = BuildStage::install;
    job.ip = QStringLiteral("192.0.2.7");
    BuildFiles(dir.path()).saveJob(job);
    secret->secret = goodKey;
    auto builder = make();
    builder->resume();
    settle();
    ASSERT_TRUE(builder->isBuilding());
    // begin, beginReplace and paste during a build all leave the build running, set no message and
    // make no provider call.
    builder->begin();
    builder->beginReplace();
    builder->paste(otherKey);
    settle();
    EXPECT_TRUE(builder->isBuilding());
    EXPECT_EQ(builder->keyMessage(), std::nullopt);
    EXPECT_TRUE(api->calls.isEmpty());
}

// --- location choice ---

TEST_F(ServerBuilderTest, NoLocationWithServersShowsItsProblem)
{
    // No location has plans, so preparation stops on a problem before measuring anything.
    api->availability.clear();
    secret->secret = goodKey;
    auto builder = make();
    builder->begin();
    settle();
    EXPECT_EQ(builder->screen(),
        problem(QStringLiteral("No location has servers available right now. Try again in a few minutes."),
            { Action::tryAgain, Action::cancel }, Retry::restart));
    EXPECT_TRUE(measured.isEmpty());
    EXPECT_TRUE(builder->rankedRegions().isEmpty());
}

TEST_F(ServerBuilderTest, AFailedPreparationLeavesTheEarlierRankingInPlace)
{
    secret->secret = goodKey;
    auto builder = makeMeasured();
    builder->begin();
    settle();
    const auto ranked = builder->rankedRegions();
    const auto latencies = builder->latencies();
    QSignalSpy rankingChanges(builder.get(), &ServerBuilder::rankedRegionsChanged);

    // The second preparation fails on one location's plan check; the problem screen appears, but
    // the ranking and latencies from the first run stay, with no change signal.
    api->failFor(QStringLiteral("availablePlans"), QStringLiteral("icn"), VultrError::unreachable());
    times.clear();
    builder->begin();
    settle();
    EXPECT_EQ(builder->screen()->kind(), Kind::problem);
    EXPECT_EQ(builder->rankedRegions(), ranked);
    EXPECT_EQ(builder->latencies(), latencies);
    EXPECT_EQ(rankingChanges.count(), 0);
}

TEST_F(ServerBuilderTest, ChooseWorksOnlyOnTheConfirmScreen)
{
    auto builder = make();
    // With no screen, and then on the key entry, choose is ignored.
    builder->choose(region("nrt"));
    EXPECT_EQ(builder->screen(), std::nullopt);
    builder->begin();
    settle();
    builder->choose(region("nrt"));
    EXPECT_EQ(builder->screen(), SetupScreen::connect());

    builder->paste(goodKey);
    settle();
    ASSERT_EQ(builder->screen()->kind(), Kind::confirm);
    // On the confirm screen any location can be chosen, even one outside the ranking, which then
    // has no price.
    builder->choose(region("icn"));
    EXPECT_EQ(builder->screen(), SetupScreen::confirm(region("icn")));
    // Also a location outside the ranking.
    const Region elsewhere { QStringLiteral("ewr"), QStringLiteral("New Jersey"), QStringLiteral("nj.example.test") };
    builder->choose(elsewhere);
    EXPECT_EQ(builder->screen(), SetupScreen::confirm(elsewhere));
    EXPECT_EQ(builder->price(elsewhere), std::nullopt);
}

TEST_F(ServerBuilderTest, EveryPublishedChangeIsAlsoAChangeOfTheModel)
{
    // Five model changes: two screens (checkingKey, then confirm) plus one each for the ranking,
    // the fastest id and the latencies.
    secret->secret = goodKey;
    auto builder = makeMeasured();
    QSignalSpy changed(builder.get(), &ServerBuilder::changed);
    QSignalSpy screen(builder.get(), &ServerBuilder::screenChanged);
    QSignalSpy ranked(builder.get(), &ServerBuilder::rankedRegionsChanged);
    QSignalSpy fastest(builder.get(), &ServerBuilder::fastestIDChanged);
    QSignalSpy latencies(builder.get(), &ServerBuilder::latenciesChanged);
    builder->begin();
    settle();
    EXPECT_EQ(screen.count(), 2);
    EXPECT_EQ(ranked.count(), 1);
    EXPECT_EQ(fastest.count(), 1);
    EXPECT_EQ(latencies.count(), 1);
    EXPECT_EQ(changed.count(), 5);
}

// --- pending deletions at launch ---

TEST_F(ServerBuilderTest, ResumeRetriesThePendingDeletionsAndEndsAnOldPause)
{
    // A deletion left pending from an earlier run, for an instance the provider still lists.
    BuildFiles(dir.path()).addPendingDelete(QStringLiteral("inst-9"));
    FakeVultrAPI::Instance left;
    left.record.id = QStringLiteral("inst-9");
    api->instanceList.append(left);
    secret->secret = goodKey;
    // A pause left on from before the relaunch, with no job to resume.
    host.paused = true;
    auto builder = make();
    builder->resume();
    settle();
    // Resume retries the deletion first, clears the pending list and ends the old pause.
    EXPECT_EQ(api->operations(), QStringList { QStringLiteral("deleteInstance") });
    EXPECT_TRUE(BuildFiles(dir.path()).pendingDeletes().isEmpty());
    EXPECT_EQ(host.endPauseCalls, 1);
    EXPECT_FALSE(builder->tunnelPaused());
}
