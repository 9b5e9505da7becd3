// The Wi-Fi sign-in state machine on the ManualClock, with a scripted network and a recording
// tunnel switch.
#include "tunnel/WiFiLogin.h"

#include "fakes/ManualClock.h"
#include "platform/OnceSlot.h"
#include "support/RunTask.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

using namespace std::chrono_literals;
using Result = CaptivePortal::Result;
using State = WiFiLogin::State;

namespace {

// Everything the sign-in does to the world, in order.
struct World
{
    // The model reads its time from this clock, so the three-second poll pause and the
    // thirty-second spacing between probes pass only when a test calls advance.
    ManualClock clock;
    // Answers of the network, first to last; `unknown` once they run out.
    std::deque<Result> answers;
    // While set, a probe waits for the test to answer it through `pending`.
    bool holdProbes = false;
    // Each held probe makes a fresh slot here and awaits its own copy of the pointer, so the probe
    // keeps its slot even if this member is later replaced; TearDown answers whatever is left here
    // so no probe stays suspended.
    std::shared_ptr<OnceSlot<Result>> pending;
    // Counts every probe, held or scripted, including the one that first offered the sign-in.
    int probes = 0;
    // What tunnelIsOn reports; setTunnel changes it only while switchTakes is set.
    bool tunnelOn = true;
    // A switch that does not take, as without an installed helper.
    bool switchTakes = true;
    // Made once per test and shared by every waitForStop call; signedIn and TearDown offer true to
    // let a suspended wait finish.
    std::shared_ptr<OnceSlot<bool>> stopped = OnceSlot<bool>::make();
    // True from the start of waitForStop until its slot yields, so a test can tell the sign-in has
    // reached the wait.
    bool waitingForStop = false;
    // Ordered log of "probe", "on", "off", "open", "remember" and "forget"; tests compare whole
    // sequences, so order matters.
    QStringList events;
    // Set by make to forward into the newest model's tunnelSwitched through a raw pointer; a test
    // must clear it before dropping that model.
    std::function<void(bool)> echo;

    // Every callback captures this World by pointer, so the World must outlive any model built
    // from them.
    WiFiLogin::Links links()
    {
        WiFiLogin::Links links;
        // A held probe waits for the test; otherwise it takes the next scripted answer.
        links.probe = [this](CancelToken) -> QCoro::Task<Result> {
            ++probes;
            events.append(QStringLiteral("probe"));
            if (holdProbes) {
                pending = OnceSlot<Result>::make();
                const auto slot = pending;
                co_return co_await slot->wait();
            }
            // With the script used up every probe reads unknown, which neither offers nor ends a
            // sign-in; the long polling tests rely on this.
            if (answers.empty()) {
                co_return Result::unknown;
            }
            const Result answer = answers.front();
            answers.pop_front();
            co_return answer;
        };
        // The event is logged even when the switch does not take, so tests can see an attempt that
        // left tunnelOn unchanged.
        links.setTunnel = [this](bool on) {
            events.append(on ? QStringLiteral("on") : QStringLiteral("off"));
            if (switchTakes) {
                tunnelOn = on;
            }
            // The tunnel model tells the sign-in of every switch before it returns.
            if (echo) {
                // Called synchronously inside setTunnel, so the model hears of its own switch
                // before the call returns; SignInOpensThePageOnceTheTunnelStopped checks that this
                // echo does not end the sign-in.
                echo(on);
            }
        };
        links.tunnelIsOn = [this] { return tunnelOn; };
        // The wait runs in a coroutine of its own: the lambda goes with the model, which a test
        // may drop while the wait is suspended.
        links.waitForStop = [this] { return waitForStop(this); };
        links.openLogin = [this] { events.append(QStringLiteral("open")); };
        links.remember
            = [this](bool paused) { events.append(paused ? QStringLiteral("remember") : QStringLiteral("forget")); };
        return links;
    }

    // Copies the shared slot before awaiting so the wait holds its own reference to it;
    // waitingForStop stays true for the whole suspension.
    static QCoro::Task<> waitForStop(World* world)
    {
        world->waitingForStop = true;
        const auto slot = world->stopped;
        co_await slot->wait();
        world->waitingForStop = false;
    }
};

// Owns one World per test; models come from make and live in the test body, so they are destroyed
// before the World they point into.
class WiFiLoginTest : public testing::Test
{
protected:
    // Builds a model with a three-second poll pause and the given poll limit, then points echo at
    // it. Each call repoints echo, so after a second make only the newest model hears switches.
    std::unique_ptr<WiFiLogin> make(bool startPaused = false, int maxPolls = 200)
    {
        auto model = std::make_unique<WiFiLogin>(world.links(), startPaused, world.clock, 3s, maxPolls);
        world.echo = [model = model.get()](bool on) { model->tunnelSwitched(on); };
        return model;
    }

    void failing(
        WiFiLogin& model, std::function<bool()> stillFailing = [] { return true; })
    {
        // Runs the coroutine through runTask before returning, so a test can read the state right
        // after. A stillFailing that returns false stands for a tunnel that recovered before the
        // answer came back.
        runTask([&] { return model.tunnelFailing(stillFailing); });
    }

    // Brings the model to `needed`, half a minute after any earlier probe.
    void needed(WiFiLogin& model)
    {
        // Moves thirty seconds past any earlier probe, so this probe is not skipped by the spacing
        // rule; the second needed in AWorkingTunnelClearsTheOfferOnly relies on this.
        world.clock.advance(30s);
        // Appended rather than assigned, so answers a test scripted earlier are used up first.
        world.answers.push_back(Result::loginNeeded);
        failing(model);
        ASSERT_EQ(model.state(), State::Needed);
        // Clears the log so later checks see only what follows the offer.
        world.events.clear();
    }

    // Signs in and lets the helper report the tunnel stopped.
    void signedIn(WiFiLogin& model)
    {
        needed(model);
        model.signIn();
        world.stopped->offer(true);
        // The page opens only after the stop is offered, so waiting for "open" proves the wait
        // ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return world.events.contains(QStringLiteral("open")); }, 5000));
    }

    // One poll: the pause, then the probe.
    void poll()
    {
        // Exactly one sleeper means the poll loop is in its pause; advancing before then would
        // move the clock under nobody.
        ASSERT_TRUE(QTest::qWaitFor([&] { return world.clock.sleepers() == 1; }, 5000));
        world.clock.advance(3s);
        // Lets the woken poll run its probe before the test checks counts.
        ManualClock::settle();
    }

    // A sign-in that is still waiting for the tunnel to stop or for a held probe would otherwise
    // stay suspended past the test; let it see that its model is gone and end.
    void TearDown() override
    {
        // Lets a sign-in suspended in waitForStop or in a held probe resume and see that its model
        // is gone.
        world.stopped->offer(true);
        if (world.pending) {
            world.pending->offer(Result::unknown);
        }
        // Runs those resumed coroutines before the World is destroyed.
        ManualClock::settle();
    }

    World world;
};

} // namespace

TEST_F(WiFiLoginTest, AFailingTunnelOnANetworkThatWantsASignInOffersIt)
{
    const auto model = make();
    // Counts emissions of changed, to show the offer changes state exactly once.
    QSignalSpy changed(model.get(), &WiFiLogin::changed);
    world.answers = { Result::loginNeeded };
    failing(*model);
    EXPECT_EQ(model->state(), State::Needed);
    EXPECT_EQ(changed.count(), 1);
    // An open network takes the offer back.
    world.clock.advance(30s);
    world.answers = { Result::open };
    failing(*model);
    EXPECT_EQ(model->state(), State::None);
}

TEST_F(WiFiLoginTest, TheNetworkIsAskedAtMostEveryThirtySeconds)
{
    const auto model = make();
    // Only the first two answers are used: the second call falls inside the spacing and probes
    // nothing.
    world.answers = { Result::unknown, Result::loginNeeded, Result::loginNeeded };
    failing(*model);
    // Ten seconds after the first probe, so this call is skipped.
    world.clock.advance(10s);
    failing(*model);
    EXPECT_EQ(world.probes, 1);
    // The total is now 29.999 seconds, still one millisecond short of thirty, so no probe.
    world.clock.advance(19999ms);
    failing(*model);
    EXPECT_EQ(world.probes, 1);
    // Exactly thirty seconds have passed, so the second probe runs and reads loginNeeded.
    world.clock.advance(1ms);
    failing(*model);
    EXPECT_EQ(world.probes, 2);
    EXPECT_EQ(model->state(), State::Needed);
}

TEST_F(WiFiLoginTest, AnAnswerThatArrivesAfterTheTunnelCameBackChangesNothing)
{
    const auto model = make();
    world.answers = { Result::loginNeeded };
    // The answer says loginNeeded, but stillFailing returns false, so the offer is dropped.
    failing(*model, [] { return false; });
    EXPECT_EQ(model->state(), State::None);
}

TEST_F(WiFiLoginTest, AnUnknownAnswerChangesNothing)
{
    const auto model = make();
    needed(*model);
    world.clock.advance(30s);
    world.answers = { Result::unknown };
    failing(*model);
    EXPECT_EQ(model->state(), State::Needed);
}

TEST_F(WiFiLoginTest, AWorkingTunnelClearsTheOfferOnly)
{
    const auto model = make();
    needed(*model);
    model->tunnelWorks();
    EXPECT_EQ(model->state(), State::None);
    needed(*model);
    model->signIn();
    model->tunnelWorks();
    // Only Needed is cleared by a working tunnel; a sign-in already under way stays Waiting.
    EXPECT_EQ(model->state(), State::Waiting);
}

// Signing in remembers, then switches off, and opens the page once the tunnel stopped.
TEST_F(WiFiLoginTest, SignInOpensThePageOnceTheTunnelStopped)
{
    const auto model = make();
    needed(*model);
    model->signIn();
    EXPECT_EQ(model->state(), State::Waiting);
    // Remember comes before off, and neither waits for the stop.
    EXPECT_EQ(world.events, QStringList({ QStringLiteral("remember"), QStringLiteral("off") }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.waitingForStop; }, 5000));
    // Gives the sign-in every chance to run on; it must still be parked in the wait.
    ManualClock::settle();
    EXPECT_FALSE(world.events.contains(QStringLiteral("open"))) << "the page would load through the tunnel";
    world.stopped->offer(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.events.contains(QStringLiteral("open")); }, 5000));
    EXPECT_EQ(model->state(), State::Waiting) << "the model's own switch is no user's switch";
}

TEST_F(WiFiLoginTest, PollsEveryThreeSecondsUntilTheNetworkOpensThenResumes)
{
    const auto model = make();
    signedIn(*model);
    world.events.clear();
    // After signedIn the probe count is 1. Two polls read loginNeeded and unknown, which is 3
    // probes, and the next poll reads open.
    world.answers = { Result::loginNeeded, Result::unknown, Result::open };
    poll();
    poll();
    EXPECT_EQ(world.probes, 3);
    EXPECT_EQ(model->state(), State::Waiting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.clock.sleepers() == 1; }, 5000));
    // 2.999 seconds into the pause, so the third poll has not probed yet.
    world.clock.advance(2999ms);
    ManualClock::settle();
    EXPECT_EQ(world.probes, 3);
    // Completes the three seconds; the probe reads open, which forgets the pause and switches the
    // tunnel on.
    world.clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->state() == State::None; }, 5000));
    EXPECT_EQ(world.events,
        QStringList({ QStringLiteral("probe"), QStringLiteral("probe"), QStringLiteral("probe"),
            QStringLiteral("forget"), QStringLiteral("on") }));
    EXPECT_TRUE(world.tunnelOn);
    ManualClock::settle();
    EXPECT_EQ(world.clock.sleepers(), 0) << "polling stopped";
}

TEST_F(WiFiLoginTest, TwoHundredPollsWithoutAnOpenNetworkPause)
{
    const auto model = make();
    signedIn(*model);
    world.events.clear();
    // After signedIn the probe count is 1. These 199 polls read unknown from the empty script,
    // bringing it to 200 without reaching the limit.
    for (int round = 0; round < 199; ++round) {
        poll();
    }
    EXPECT_EQ(model->state(), State::Waiting);
    // The 200th poll reaches maxPolls, so the model pauses instead of sleeping again.
    poll();
    EXPECT_EQ(world.probes, 201) << "one probe offered the sign-in, 200 polled";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->state() == State::Paused; }, 5000));
    EXPECT_FALSE(world.events.contains(QStringLiteral("forget"))) << "the pause stays remembered";
    EXPECT_EQ(world.clock.sleepers(), 0);
}

TEST_F(WiFiLoginTest, WithNoPollsThePauseComesRightAfterThePageOpens)
{
    // A poll limit of zero: the pause follows the opened page with no poll probes.
    const auto model = make(false, 0);
    signedIn(*model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->state() == State::Paused; }, 5000));
    EXPECT_EQ(world.probes, 1);
}

TEST_F(WiFiLoginTest, TwoPollsUsedUpPause)
{
    const auto model = make(false, 2);
    signedIn(*model);
    poll();
    EXPECT_EQ(model->state(), State::Waiting);
    poll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->state() == State::Paused; }, 5000));
}

TEST_F(WiFiLoginTest, AnOpenAnswerAfterTheUserResumedDoesNothingMore)
{
    const auto model = make();
    signedIn(*model);
    // From here the next poll's probe suspends until the test answers through pending.
    world.holdProbes = true;
    poll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.pending != nullptr; }, 5000));
    // The user resumes while that probe is still in flight.
    model->resume();
    EXPECT_EQ(model->state(), State::None);
    world.events.clear();
    // The late open answer arrives after the resume.
    world.pending->offer(Result::open);
    ManualClock::settle();
    // Settled twice so the resumed probe and anything it schedules have run before the checks.
    ManualClock::settle();
    EXPECT_TRUE(world.events.isEmpty());
    EXPECT_EQ(model->state(), State::None);
    EXPECT_EQ(world.clock.sleepers(), 0);
}

TEST_F(WiFiLoginTest, ReopenShowsThePageOnlyWhileWaiting)
{
    const auto model = make();
    model->reopen();
    needed(*model);
    // Needed has no page to show yet, so nothing is logged.
    model->reopen();
    EXPECT_TRUE(world.events.isEmpty());
    signedIn(*model);
    world.events.clear();
    // Only while Waiting does reopen open the page again.
    model->reopen();
    EXPECT_EQ(world.events, QStringList { QStringLiteral("open") });
}

TEST_F(WiFiLoginTest, ResumeWithoutAHelperStaysPausedAndRemembered)
{
    // Starting paused puts the model straight in Paused.
    const auto model = make(true);
    EXPECT_EQ(model->state(), State::Paused);
    world.tunnelOn = false;
    // The switch is logged but tunnelOn stays false, so resume sees no tunnel and remembers the
    // pause again.
    world.switchTakes = false;
    model->resume();
    EXPECT_EQ(model->state(), State::Paused);
    EXPECT_EQ(
        world.events, QStringList({ QStringLiteral("forget"), QStringLiteral("on"), QStringLiteral("remember") }));
}

TEST_F(WiFiLoginTest, ResumeFromPausedSwitchesTheTunnelOn)
{
    const auto model = make(true);
    world.tunnelOn = false;
    model->resume();
    EXPECT_EQ(model->state(), State::None);
    EXPECT_TRUE(world.tunnelOn);
    EXPECT_EQ(world.events, QStringList({ QStringLiteral("forget"), QStringLiteral("on") }));
}

TEST_F(WiFiLoginTest, SwitchingTheTunnelOnByHandEndsTheSignIn)
{
    const auto model = make();
    signedIn(*model);
    world.events.clear();
    // A user switch on while Waiting ends the sign-in and forgets the pause, but switches nothing
    // itself.
    model->tunnelSwitched(true);
    EXPECT_EQ(model->state(), State::None);
    EXPECT_EQ(world.events, QStringList { QStringLiteral("forget") });
    ManualClock::settle();
    EXPECT_EQ(world.clock.sleepers(), 0) << "polling stopped";
}

TEST_F(WiFiLoginTest, SwitchingOffByHandWhileOfferedClearsTheOffer)
{
    const auto model = make();
    needed(*model);
    model->tunnelSwitched(false);
    EXPECT_EQ(model->state(), State::None);
    // Off by hand while paused changes nothing.
    const auto paused = make(true);
    paused->tunnelSwitched(false);
    EXPECT_EQ(paused->state(), State::Paused);
}

TEST_F(WiFiLoginTest, TheSignInIsNotOfferedWhileWaitingOrPaused)
{
    const auto model = make(true);
    world.answers = { Result::loginNeeded, Result::open };
    failing(*model);
    EXPECT_EQ(model->state(), State::Paused);
    // A paused model does not probe, so both scripted answers stay unused.
    EXPECT_EQ(world.probes, 0);
    model->signIn();
    EXPECT_EQ(model->state(), State::Paused);
}

TEST_F(WiFiLoginTest, AGoneModelLeavesItsPollingAlone)
{
    auto model = make();
    signedIn(*model);
    // echo holds a raw pointer to the model, so it is cleared before the model goes.
    world.echo = nullptr;
    model.reset();
    ManualClock::settle();
    // Passes the poll pause that was running when the model was dropped.
    world.clock.advance(3s);
    ManualClock::settle();
    // Still just the offering probe: the orphaned poll loop ended without probing.
    EXPECT_EQ(world.probes, 1);
    EXPECT_EQ(world.clock.sleepers(), 0);
}

TEST_F(WiFiLoginTest, PreviewSetsTheStateDirectly)
{
    const auto model = make();
    model->preview(State::Waiting);
    EXPECT_EQ(model->state(), State::Waiting);
    // Preview changes only the state and calls none of the links.
    EXPECT_TRUE(world.events.isEmpty());
}
