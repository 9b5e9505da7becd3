/*
 * Exercises MacHandoffFlow, which takes a handoff link, either refuses it with a timed error or
 * keeps it as the pending offer, tells what confirming will do, and on confirm installs the
 * profile and may then release the Mac's own server. The fixture wires every hook to a plain field
 * read at call time, so a test changes the world between received() and confirm() just by setting
 * fields. A ManualClock drives both the eight-second error lifetime and the tunnel wait, and
 * sleepers() shows whether a timer is still outstanding. An optional OnceSlot gate holds an
 * install open so a test can act while applying() is true.
 */
#include "handoff/MacHandoffFlow.h"

#include "fakes/ManualClock.h"
#include "handoff/Handoff.h"
#include "platform/Cancelled.h"
#include "platform/OnceSlot.h"
#include "platform/UserError.h"
#include "support/RunTask.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Both pins only have the right shape, 64 hex characters and base64 of 32 bytes; the fixture's
// profile check reads nothing but the version.
const QString hexPin = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
const QString base64Pin = QString::fromLatin1(QByteArray(32, '\x5a').toBase64());

// Builds a version-1 profile naming `server`; with publicKeyPin false the
// certificate_public_key_sha256 entry is left out, which the onlyForAnIPhone case shows the flow
// answers with notForMac.
QJsonObject profile(const QString& server, bool publicKeyPin = true)
{
    QJsonObject hysteria { { QStringLiteral("password"), QStringLiteral("pw") },
        { QStringLiteral("certificate_sha256"), hexPin } };
    if (publicKeyPin) {
        hysteria.insert(QStringLiteral("certificate_public_key_sha256"), base64Pin);
    }
    return QJsonObject { { QStringLiteral("version"), 1 }, { QStringLiteral("name"), QStringLiteral("Phone") },
        { QStringLiteral("server"), server }, { QStringLiteral("port"), 443 },
        { QStringLiteral("reality"), QJsonObject {} }, { QStringLiteral("hysteria2"), hysteria } };
}

// The compact JSON is the payload the link carries, and pending() yields it decoded, so it is also
// what the apply hook records.
QByteArray bytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Gives a link that received() accepts unless one of the refusals applies.
QString linkFor(const QString& server, bool publicKeyPin = true)
{
    return Handoff::encode(bytes(profile(server, publicKeyPin)));
}

// Every offered link names phoneServer. A case sets currentServer or ownAddress to phoneServer or
// to ownServer to make the offer match or differ from the tunnel side.
const QString phoneServer = QStringLiteral("198.51.100.20");
const QString ownServer = QStringLiteral("203.0.113.5");

// How an install ends when the test opens its gate: a failure with a text for the user, one of
// the code's own (a developer's text), or the administrator prompt dismissed.
enum class Outcome { Success, Failure, InternalFailure, Cancel };

} // namespace

class MacHandoffFlowTest : public ::testing::Test
{
protected:
    // Each test gets a new flow built from the current fields.
    void SetUp() override { flow = makeFlow(); }

    std::unique_ptr<MacHandoffFlow> makeFlow()
    {
        MacHandoffFlow::Hooks hooks;
        // Each lambda captures this and reads the field when called, so flipping busy after
        // received() is seen by confirm(), as ConfirmingDuringASetUpRefusesWithoutInstalling
        // relies on.
        hooks.busy = [this] { return busy; };
        hooks.hasServer = [this] { return currentServer.has_value(); };
        hooks.hasOwnServer = [this] { return hasOwnServer; };
        hooks.ownServerAddress = [this] { return ownAddress; };
        hooks.ownServerKept = [this] { return kept; };
        hooks.currentServer = [this] { return currentServer; };
        // Counts releases, so a test can tell none happened (0) from one (1).
        hooks.releaseOwnServer = [this] { ++released; };
        // The profile is recorded before the wait, so applied.size() already shows an install
        // started while the gate still holds it open.
        hooks.apply = [this](QByteArray profile) -> QCoro::Task<> {
            applied.append(profile);
            // Without a gate the install ends at once with `immediate`, Success unless a test sets
            // it. With one it ends with whatever the test offers later.
            const Outcome outcome = gate ? co_await gate->wait() : immediate;
            if (outcome == Outcome::Failure) {
                // A UserError's text reaches the user as the flow's error.
                throw UserError(QStringLiteral("The helper couldn't be installed."));
            }
            if (outcome == Outcome::InternalFailure) {
                // Any other exception is shown as the general "The server couldn't be installed.",
                // never this text.
                throw std::runtime_error("QSaveFile::commit: rename failed (EXDEV)");
            }
            if (outcome == Outcome::Cancel) {
                // Cancelled closes the offer with no error and releases nothing.
                throw Cancelled();
            }
        };
        // As the tunnel model waits: a look at the phase each second until the limit.
        hooks.waitUntilConnected = [this](std::chrono::seconds limit, CancelToken token) -> QCoro::Task<bool> {
            // Stays nullopt unless the flow waits at all, which is how KeepAndSwitch is shown not
            // to wait.
            waitedFor = limit;
            const auto deadline = clock.monotonic() + limit;
            while (!connected) {
                // The deadline is checked before each one-second sleep. With the 90 s limit
                // started at 0 and connected false, wakeups come at 1…90 s, and only at 90 s does
                // the check give up, so 89 s still shows applying() and the next second ends it.
                if (clock.monotonic() >= deadline || token.isCancelled()) {
                    co_return false;
                }
                try {
                    // A sleep cut short by the token throws Cancelled; it is turned into false so
                    // the flow sees "not connected".
                    co_await clock.sleep(1s, token);
                } catch (const Cancelled&) {
                    co_return false;
                }
            }
            co_return true;
        };
        // Setting invalidProfiles refuses every profile. Otherwise only version 1 passes, so a
        // version-2 profile is refused as not from Skerrow.
        hooks.isValidProfile = [this](const QByteArray& profile) {
            return !invalidProfiles
                && QJsonDocument::fromJson(profile).object().value(QStringLiteral("version")) == QJsonValue(1);
        };
        return std::make_unique<MacHandoffFlow>(std::move(hooks), clock);
    }

    // Runs confirm() to its end. Tests that hold the gate keep the returned task instead and let
    // the event loop finish it.
    void confirmNow()
    {
        runTask([this] { return flow->confirm(); });
    }

    // The only time source the flow and the tunnel wait use; advance() fires due sleeps and
    // sleepers() counts those still waiting.
    ManualClock clock;
    bool busy = false;
    bool hasOwnServer = false;
    bool kept = false;
    bool invalidProfiles = false;
    // The tunnel reports connected on the newly installed server.
    bool connected = true;
    // The limit the flow passed to waitUntilConnected, if it waited.
    std::optional<std::chrono::seconds> waitedFor;
    std::optional<QString> ownAddress;
    std::optional<QString> currentServer;
    int released = 0;
    QList<QByteArray> applied;
    // Outcome of an install when no gate is set.
    Outcome immediate = Outcome::Success;
    // Null unless a test makes one; then apply blocks until gate->offer() supplies the outcome.
    std::shared_ptr<OnceSlot<Outcome>> gate;
    std::unique_ptr<MacHandoffFlow> flow;
};

// State set just before the second link of RefusesInOrderAndDrops, and the error expected for it.
struct RefusalCase
{
    const char* name;
    bool busy;
    QString link;
    bool invalidProfile;
    std::optional<QString> currentServer;
    // nullopt means the link is accepted and becomes the pending offer.
    std::optional<QString> error;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class MacHandoffFlowReceiving : public MacHandoffFlowTest, public ::testing::WithParamInterface<RefusalCase>
{
};

// Refusals come in order, and each drops an earlier offer.
TEST_P(MacHandoffFlowReceiving, RefusesInOrderAndDrops)
{
    const RefusalCase& c = GetParam();
    // The first offer passes with the default fixture state, so a later refusal can be seen
    // dropping it.
    flow->received(linkFor(QStringLiteral("192.0.2.1")));
    ASSERT_TRUE(flow->pending());
    // These fields apply only to the second link, after the first is already pending.
    busy = c.busy;
    invalidProfiles = c.invalidProfile;
    currentServer = c.currentServer;
    flow->received(c.link);
    EXPECT_EQ(flow->error(), c.error);
    if (c.error) {
        EXPECT_FALSE(flow->pending());
    } else {
        // Accepted: the new link replaces the earlier offer.
        EXPECT_EQ(flow->pending(), Handoff::decode(c.link));
    }
}

// Each case passes every check before the one it names and fails that one. busyComesFirst has a
// nonsense link and an invalid profile yet gets busyMessage. notALink fails to decode.
// onlyForAnIPhone lacks the public-key pin yet also fails the tunnel check. theServerInUse passes
// everything but matches currentServer. accepted differs only in currentServer.
INSTANTIATE_TEST_SUITE_P(Order, MacHandoffFlowReceiving,
    ::testing::Values(RefusalCase { "busyComesFirst", true, QStringLiteral("nonsense"), true, std::nullopt,
                          MacHandoffFlow::busyMessage },
        RefusalCase { "notALink", false, QStringLiteral("skerrow://import?p=AAAA"), false, std::nullopt,
            QStringLiteral("That code isn't from Skerrow.") },
        RefusalCase {
            "onlyForAnIPhone", false, linkFor(phoneServer, false), true, phoneServer, MacHandoffFlow::notForMac },
        RefusalCase { "refusedByTheTunnelCheck", false, linkFor(phoneServer), true, phoneServer,
            QStringLiteral("That code isn't from Skerrow.") },
        RefusalCase { "theServerInUse", false, linkFor(phoneServer), false, phoneServer, MacHandoffFlow::alreadyUsing },
        RefusalCase { "accepted", false, linkFor(phoneServer), false, ownServer, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MacHandoffFlowTest, TheRefusalTextsAreExact)
{
    // The user-facing texts are pinned word for word.
    EXPECT_EQ(MacHandoffFlow::busyMessage, QStringLiteral("Finish or cancel the server being set up first."));
    EXPECT_EQ(MacHandoffFlow::notForMac,
        QString::fromUtf8("This code only works on an iPhone. On your iPhone, open "
                          "Skerrow › Settings › Add Mac… again."));
    EXPECT_EQ(MacHandoffFlow::alreadyUsing, QStringLiteral("This Mac already uses this server."));
}

TEST_F(MacHandoffFlowTest, AProfileTheTunnelWouldRefuseIsNeverOffered)
{
    // Only the version changes, so the tunnel check alone turns this profile away.
    QJsonObject wrongVersion = profile(phoneServer);
    wrongVersion.insert(QStringLiteral("version"), 2);
    flow->received(Handoff::encode(bytes(wrongVersion)));
    EXPECT_FALSE(flow->pending());
    EXPECT_EQ(flow->error(), QStringLiteral("That code isn't from Skerrow."));
    // Nothing is pending after the refusal, so confirming installs nothing.
    confirmNow();
    EXPECT_TRUE(applied.isEmpty());
}

// An error lives eight seconds, and a newer one lives its own full lifetime.
TEST_F(MacHandoffFlowTest, ErrorsLiveEightSecondsFromTheirOwnStart)
{
    // Trace: the first error starts at 0 and the busy error at 5000 ms. A lifetime counted from
    // its own start keeps it until 13000 ms, so it is still shown at 12999 and gone at 13000. No
    // sleeper is left, so the first timer was replaced rather than left running.
    QSignalSpy changes(flow.get(), &MacHandoffFlow::changed);
    flow->received(QStringLiteral("skerrow://add?p=AAAA"));
    EXPECT_EQ(changes.count(), 1);
    clock.advance(5000ms);
    busy = true;
    flow->received(linkFor(phoneServer));
    EXPECT_EQ(flow->error(), MacHandoffFlow::busyMessage);
    clock.advance(7999ms);
    EXPECT_EQ(flow->error(), MacHandoffFlow::busyMessage);
    clock.advance(1ms);
    EXPECT_EQ(flow->error(), std::nullopt);
    EXPECT_EQ(clock.sleepers(), 0);
}

// The second identical error at 6000 ms restarts the count: still shown at 12000 ms, gone by 14000
// ms instead of 8000 ms.
TEST_F(MacHandoffFlowTest, TheSameErrorAgainRestartsItsLifetime)
{
    busy = true;
    flow->received(linkFor(phoneServer));
    clock.advance(6000ms);
    flow->received(linkFor(phoneServer));
    clock.advance(6000ms);
    EXPECT_EQ(flow->error(), MacHandoffFlow::busyMessage);
    clock.advance(2000ms);
    EXPECT_EQ(flow->error(), std::nullopt);
}

// The accepted link removes the error and its timer at once rather than letting it run out.
TEST_F(MacHandoffFlowTest, AnAcceptedLinkClearsAShownErrorAtOnce)
{
    flow->received(QStringLiteral("skerrow://add?p=AAAA"));
    ASSERT_TRUE(flow->error());
    flow->received(linkFor(phoneServer));
    EXPECT_EQ(flow->error(), std::nullopt);
    EXPECT_EQ(clock.sleepers(), 0);
    EXPECT_TRUE(flow->pending());
}

TEST_F(MacHandoffFlowTest, ClearErrorStopsTheTimer)
{
    flow->received(QStringLiteral("x"));
    flow->clearError();
    EXPECT_EQ(flow->error(), std::nullopt);
    EXPECT_EQ(clock.sleepers(), 0);
}

// No offer yet gives nullopt; a 150-character server is cut to its first 100.
TEST_F(MacHandoffFlowTest, PendingServerIsCutToAHundredCharacters)
{
    EXPECT_EQ(flow->pendingServer(), std::nullopt);
    const QString longName = QString(150, u'a');
    flow->received(linkFor(longName));
    EXPECT_EQ(flow->pendingServer(), QString(100, u'a'));
}

// A hundred characters as the reader counts them: a flag (two code points, four UTF-16 units)
// or a letter with a combining accent is one, kept whole or left out whole.
TEST_F(MacHandoffFlowTest, PendingServerNeverSplitsACharacter)
{
    // Flags: 99 letters plus two flags is 101 characters, so the second flag is dropped whole.
    // Letters: 120 accented letters are 240 UTF-16 units, and 100 characters of them are the first
    // 200 units. Hundred: 98 + 1 + 1 characters in 104 units stays uncut.
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5");
    const QString accented = QStringLiteral("e\u0301");
    const QString flags = QString(99, u'a') + flag + flag;
    flow->received(linkFor(flags));
    EXPECT_EQ(flow->pendingServer(), QString(99, u'a') + flag);

    QString letters;
    for (int i = 0; i < 120; ++i) {
        letters += accented;
    }
    flow->received(linkFor(letters));
    EXPECT_EQ(flow->pendingServer(), letters.left(200));

    // Exactly a hundred (in more than a hundred UTF-16 units) is left as it is.
    const QString hundred = QString(98, u'a') + flag + accented;
    flow->received(linkFor(hundred));
    EXPECT_EQ(flow->pendingServer(), hundred);
}

// Defaults mean no current server and no own server, so a case sets only what differs.
struct KindCase
{
    const char* name;
    // The tunnel side as the offer finds it.
    std::optional<QString> current = std::nullopt;
    bool own = false;
    std::optional<QString> ownAddress = std::nullopt;
    bool kept = false;
    // What confirming then does.
    MacHandoffFlow::Kind kind;
    bool releasesAfterwards = false;
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class MacHandoffFlowKinds : public MacHandoffFlowTest, public ::testing::WithParamInterface<KindCase>
{
};

// connected stays true, so a DeleteAndSwitch wait returns at once and confirmNow can finish.
TEST_P(MacHandoffFlowKinds, DecideWordingAndRelease)
{
    const KindCase& c = GetParam();
    currentServer = c.current;
    hasOwnServer = c.own;
    ownAddress = c.ownAddress;
    kept = c.kept;
    flow->received(linkFor(phoneServer));
    ASSERT_TRUE(flow->pending());
    // The kind is known before confirming.
    EXPECT_EQ(flow->kind(), c.kind);
    confirmNow();
    EXPECT_EQ(applied.size(), 1);
    EXPECT_EQ(released, c.releasesAfterwards ? 1 : 0);
    EXPECT_FALSE(flow->pending());
    EXPECT_FALSE(flow->applying());
}

// firstServer has nothing current, so Use. importedServer has a current server that isn't its own,
// so SwitchOver. ownServer and ownServerKept release after installing. When the own server is the
// offered one, or has no address, it is treated as imported: SwitchOver, nothing released.
INSTANTIATE_TEST_SUITE_P(Kinds, MacHandoffFlowKinds,
    ::testing::Values(KindCase { .name = "firstServer", .kind = MacHandoffFlow::Kind::Use },
        KindCase { .name = "importedServer", .current = ownServer, .kind = MacHandoffFlow::Kind::SwitchOver },
        KindCase { .name = "ownServer",
            .current = ownServer,
            .own = true,
            .ownAddress = ownServer,
            .kind = MacHandoffFlow::Kind::DeleteAndSwitch,
            .releasesAfterwards = true },
        KindCase { .name = "ownServerKept",
            .current = ownServer,
            .own = true,
            .ownAddress = ownServer,
            .kept = true,
            .kind = MacHandoffFlow::Kind::KeepAndSwitch,
            .releasesAfterwards = true },
        KindCase { .name = "ownServerIsTheOffered",
            .current = QStringLiteral("192.0.2.9"),
            .own = true,
            .ownAddress = phoneServer,
            .kind = MacHandoffFlow::Kind::SwitchOver },
        KindCase { .name = "ownServerWithoutAddress",
            .current = ownServer,
            .own = true,
            .kind = MacHandoffFlow::Kind::SwitchOver }),
    [](const auto& info) { return std::string(info.param.name); });

// A failed install releases nothing, drops the offer, and its text lives the usual eight seconds.
TEST_F(MacHandoffFlowTest, AFailedInstallShowsItsOwnTextAndKeepsTheOwnServer)
{
    hasOwnServer = true;
    ownAddress = ownServer;
    immediate = Outcome::Failure;
    flow->received(linkFor(phoneServer));
    confirmNow();
    EXPECT_EQ(flow->error(), QStringLiteral("The helper couldn't be installed."));
    EXPECT_EQ(released, 0);
    EXPECT_FALSE(flow->pending());
    EXPECT_FALSE(flow->applying());
    clock.advance(8000ms);
    EXPECT_EQ(flow->error(), std::nullopt);
}

// The developer's exception text is never shown.
TEST_F(MacHandoffFlowTest, AnInternalFailureShowsAGeneralTextNotTheDevelopersOne)
{
    hasOwnServer = true;
    ownAddress = ownServer;
    immediate = Outcome::InternalFailure;
    flow->received(linkFor(phoneServer));
    confirmNow();
    EXPECT_EQ(flow->error(), QStringLiteral("The server couldn't be installed."));
    EXPECT_EQ(released, 0);
    EXPECT_FALSE(flow->pending());
}

TEST(MacHandoffFlowHooks, UnsetHooksAreNeverCalled)
{
    ManualClock clock;
    // Nothing set: every question answers false or none, so no offer passes the profile check.
    MacHandoffFlow bare({}, clock);
    // isValidProfile unset answers false, so the refusal is Handoff::Invalid's text. hasServer and
    // hasOwnServer unset make the kind Use.
    bare.received(linkFor(phoneServer));
    EXPECT_EQ(bare.error(), Handoff::Invalid::description());
    EXPECT_EQ(bare.kind(), MacHandoffFlow::Kind::Use);

    // Only the check set: the offer is shown, and confirming it without an install is a failure,
    // which keeps the own server (nothing to release with anyway).
    MacHandoffFlow::Hooks hooks;
    hooks.isValidProfile = [](const QByteArray&) { return true; };
    hooks.hasOwnServer = [] { return true; };
    hooks.ownServerAddress = [] { return std::optional<QString>(ownServer); };
    MacHandoffFlow checking(std::move(hooks), clock);
    checking.received(linkFor(phoneServer));
    ASSERT_TRUE(checking.pending());
    EXPECT_EQ(checking.kind(), MacHandoffFlow::Kind::DeleteAndSwitch);
    // No apply hook: the install counts as failed and shows the general text.
    runTask([&] { return checking.confirm(); });
    EXPECT_EQ(checking.error(), QStringLiteral("The server couldn't be installed."));
    EXPECT_FALSE(checking.pending());
    EXPECT_FALSE(checking.applying());
}

// A Cancelled install is no error and keeps the own server.
TEST_F(MacHandoffFlowTest, ADismissedPasswordPromptJustClosesTheCard)
{
    hasOwnServer = true;
    ownAddress = ownServer;
    immediate = Outcome::Cancel;
    flow->received(linkFor(phoneServer));
    confirmNow();
    EXPECT_EQ(flow->error(), std::nullopt);
    EXPECT_EQ(released, 0);
    EXPECT_FALSE(flow->pending());
}

// busy is asked again at confirm time; the offer is dropped with busyMessage.
TEST_F(MacHandoffFlowTest, ConfirmingDuringASetUpRefusesWithoutInstalling)
{
    flow->received(linkFor(phoneServer));
    busy = true;
    confirmNow();
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_FALSE(flow->pending());
    EXPECT_EQ(flow->error(), MacHandoffFlow::busyMessage);
}

// Both before any offer and after cancel(), confirm has nothing to install.
TEST_F(MacHandoffFlowTest, ConfirmWithNothingPendingDoesNothing)
{
    confirmNow();
    EXPECT_TRUE(applied.isEmpty());
    flow->received(linkFor(phoneServer));
    flow->cancel();
    EXPECT_FALSE(flow->pending());
    confirmNow();
    EXPECT_TRUE(applied.isEmpty());
}

// While the install is held, cancel() leaves the offer pending and a second confirm() starts no
// second apply. applyingChanged fires exactly twice: once on, once off.
TEST_F(MacHandoffFlowTest, CancelAndASecondConfirmWaitForTheRunningInstall)
{
    gate = OnceSlot<Outcome>::make();
    flow->received(linkFor(phoneServer));
    QSignalSpy applyingChanges(flow.get(), &MacHandoffFlow::applyingChanged);
    auto first = flow->confirm();
    ASSERT_TRUE(flow->applying());
    flow->cancel();
    EXPECT_TRUE(flow->pending());
    auto second = flow->confirm();
    EXPECT_EQ(applied.size(), 1);

    gate->offer(Outcome::Success);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flow->applying(); }, 5000));
    EXPECT_FALSE(flow->pending());
    EXPECT_EQ(applyingChanges.count(), 2);
}

// The flow is destroyed mid-install; the later Failure must neither release nor leave an error
// timer sleeping.
TEST_F(MacHandoffFlowTest, AnInstallEndingAfterTheFlowIsGoneTouchesNothing)
{
    gate = OnceSlot<Outcome>::make();
    flow->received(linkFor(phoneServer));
    auto running = flow->confirm();
    flow.reset();
    gate->offer(Outcome::Failure);
    ManualClock::settle();
    EXPECT_EQ(released, 0);
    EXPECT_EQ(clock.sleepers(), 0);
}

// The error timer is the one sleeper. Destroying the flow removes it, and advancing the clock
// afterwards must not reach the gone flow.
TEST_F(MacHandoffFlowTest, AnErrorTimerOutlivedByNothing)
{
    flow->received(QStringLiteral("x"));
    ASSERT_EQ(clock.sleepers(), 1);
    flow.reset();
    ManualClock::settle();
    EXPECT_EQ(clock.sleepers(), 0);
    clock.advance(10s);
}

// The card must keep naming the server being installed: a link arriving meanwhile is turned away
// and the install goes on with the first offer (releasing the own server as that offer said).
TEST_F(MacHandoffFlowTest, ALinkDuringAnInstallLeavesTheOfferBeingInstalled)
{
    // A link arriving mid-install, valid or nonsense, is refused with busyMessage and leaves the
    // pending offer and pendingServer unchanged. Once the held install succeeds, only the first
    // profile was applied and the own server released once.
    hasOwnServer = true;
    ownAddress = ownServer;
    gate = OnceSlot<Outcome>::make();
    flow->received(linkFor(phoneServer));
    const auto offered = flow->pending();
    auto running = flow->confirm();
    ASSERT_TRUE(flow->applying());

    flow->received(linkFor(QStringLiteral("192.0.2.99")));
    EXPECT_EQ(flow->pending(), offered);
    EXPECT_EQ(flow->pendingServer(), phoneServer);
    EXPECT_EQ(flow->error(), MacHandoffFlow::busyMessage);
    flow->received(QStringLiteral("nonsense"));
    EXPECT_EQ(flow->pending(), offered);

    gate->offer(Outcome::Success);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flow->applying(); }, 5000));
    EXPECT_EQ(applied, QList<QByteArray> { *offered });
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(flow->pending());
    EXPECT_EQ(flow->error(), std::nullopt);
}

// Deleting the own server is for good, so it waits until the tunnel works on the new server.
TEST_F(MacHandoffFlowTest, DeleteAndSwitchDeletesOnlyOnceTheNewServerConnects)
{
    // The wait limit is 90 s. At 30 s the offer is still pending and nothing is released. The
    // first tick after connected turns true ends the wait and releases.
    hasOwnServer = true;
    ownAddress = ownServer;
    connected = false;
    flow->received(linkFor(phoneServer));
    ASSERT_EQ(flow->kind(), MacHandoffFlow::Kind::DeleteAndSwitch);
    auto running = flow->confirm();
    ManualClock::settle();
    EXPECT_EQ(waitedFor, 90s);
    clock.advance(30s);
    EXPECT_TRUE(flow->applying());
    EXPECT_TRUE(flow->pending());
    EXPECT_EQ(released, 0);

    connected = true;
    clock.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flow->applying(); }, 5000));
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(flow->pending());
    EXPECT_EQ(flow->error(), std::nullopt);
}

// Never connected: still applying at 89 s. The 90 s deadline gives up, keeps the own server and
// shows ownServerKept, which expires like any error.
TEST_F(MacHandoffFlowTest, AnInstallWhoseTunnelNeverConnectsKeepsTheOwnServer)
{
    hasOwnServer = true;
    ownAddress = ownServer;
    connected = false;
    flow->received(linkFor(phoneServer));
    auto running = flow->confirm();
    ManualClock::settle();
    clock.advance(89s);
    EXPECT_TRUE(flow->applying());
    EXPECT_EQ(flow->pendingServer(), phoneServer);
    clock.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flow->applying(); }, 5000));
    EXPECT_EQ(released, 0);
    EXPECT_EQ(applied.size(), 1);
    EXPECT_FALSE(flow->pending());
    EXPECT_EQ(flow->error(), MacHandoffFlow::ownServerKept);
    // The message lives as every other does.
    clock.advance(8s);
    EXPECT_EQ(flow->error(), std::nullopt);
}

// Only deleting waits: a kept server is merely forgotten, and the other kinds release nothing.
TEST_F(MacHandoffFlowTest, KeepAndSwitchForgetsWithoutWaiting)
{
    // connected is false, yet waitedFor stays nullopt and the release happens at once.
    hasOwnServer = true;
    ownAddress = ownServer;
    kept = true;
    connected = false;
    flow->received(linkFor(phoneServer));
    confirmNow();
    EXPECT_EQ(waitedFor, std::nullopt);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(flow->error(), std::nullopt);
}

// With no waitUntilConnected hook the tunnel counts as never connected, so the own server is kept
// and ownServerKept shown.
TEST(MacHandoffFlowHooks, WithoutAWayToSeeTheTunnelTheOwnServerIsKept)
{
    ManualClock clock;
    int released = 0;
    MacHandoffFlow::Hooks hooks;
    hooks.isValidProfile = [](const QByteArray&) { return true; };
    hooks.hasOwnServer = [] { return true; };
    hooks.ownServerAddress = [] { return std::optional<QString>(ownServer); };
    hooks.releaseOwnServer = [&] { ++released; };
    hooks.apply = [](QByteArray) -> QCoro::Task<> { co_return; };
    MacHandoffFlow flow(std::move(hooks), clock);
    flow.received(linkFor(phoneServer));
    runTask([&] { return flow.confirm(); });
    EXPECT_EQ(released, 0);
    EXPECT_EQ(flow.error(), MacHandoffFlow::ownServerKept);
}

// The single sleeper is the tunnel wait's. After the flow goes, a connection and the full 90 s
// still release nothing and leave no sleeper.
TEST_F(MacHandoffFlowTest, AFlowGoneWhileWaitingForTheTunnelDeletesNothing)
{
    hasOwnServer = true;
    ownAddress = ownServer;
    connected = false;
    flow->received(linkFor(phoneServer));
    auto running = flow->confirm();
    ManualClock::settle();
    ASSERT_EQ(clock.sleepers(), 1);
    flow.reset();
    connected = true;
    ManualClock::settle();
    clock.advance(90s);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(clock.sleepers(), 0);
}
