// The API-key guide's script on the views' time source: the state at each moment of a loop,
// the curve each change moves along, cancelling, reduced motion, and the ripple numbers.
#include "pages/KeyGuide.h"
#include "support/widgets/ManualTimeSource.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using State = KeyGuide::State;

// Works on its own copy of `from`, which is taken by value, so the caller's state never changes;
// firstCycle chains these copies so that each moment starts from the one before it.
State at(std::function<void(State&)> edit, State from)
{
    edit(from);
    return from;
}

// The expected state from each moment of the first cycle on (times in milliseconds).
struct Moment
{
    // Printed with failures, so a mismatch names the step of the script.
    const char* name;
    // Milliseconds after the loop's start. Several moments can share one time, and the test then
    // checks only their combined result.
    qint64 time;
    State state;
};

// Builds the timeline cumulatively: `s` carries every change forward and each add records a
// snapshot, so a moment's state holds all earlier edits plus its own.
std::vector<Moment> firstCycle()
{
    std::vector<Moment> moments;
    State s;
    auto add = [&](const char* name, qint64 time, std::function<void(State&)> edit) {
        s = at(std::move(edit), s);
        moments.push_back({ name, time, s });
    };
    // Counts taps so each press gets the next ripple number: api 1, v4 2, v6 3, create 4, copy 5.
    int ripples = 0;
    // Each tap makes three moments. The finger moves to the spot and shows at `time`, presses 700
    // ms later and releases 830 ms later; tapApi at 500 presses at 1200 and releases at 1330,
    // before apiOn at 1530.
    auto tap = [&](const char* name, qint64 time, GuideSpot spot) {
        add(name, time, [spot](State& x) {
            x.finger = spot;
            x.fingerShown = true;
        });
        ++ripples;
        // `ripples` is captured by value here, so the id stays fixed while later taps increment
        // the counter.
        add("press", time + 700, [spot, id = ripples](State& x) {
            x.pressed = true;
            x.ripple = KeyGuide::Ripple { spot, id };
        });
        add("release", time + 830, [](State& x) { x.pressed = false; });
    };
    // No edit: at time 0 the guide must still show a default State.
    add("start", 0, [](State&) {});
    tap("tapApi", 500, GuideSpot::api);
    add("apiOn", 1530, [](State& x) { x.apiOn = true; });
    // stepTwo and tapV4 share 1830, as stepThree and tapCreate share 4390; the test checks each
    // pair as one moment.
    add("stepTwo", 1830, [](State& x) { x.step = 2; });
    tap("tapV4", 1830, GuideSpot::v4);
    add("v4On", 2860, [](State& x) { x.v4On = true; });
    tap("tapV6", 3060, GuideSpot::v6);
    add("v6On", 4090, [](State& x) { x.v6On = true; });
    add("stepThree", 4390, [](State& x) { x.step = 3; });
    tap("tapCreate", 4390, GuideSpot::create);
    add("dialogUp", 5420, [](State& x) { x.modal = true; });
    tap("tapCopy", 6020, GuideSpot::copy);
    add("copied", 7050, [](State& x) { x.copied = true; });
    // The finger hides as the key starts flying at 7450. `flown` follows 50 ms later, and the key
    // lands at 8300, where the field fills.
    add("keyLeaves", 7450, [](State& x) {
        x.fingerShown = false;
        x.flying = true;
    });
    add("keyFlies", 7500, [](State& x) { x.flown = true; });
    add("keyLands", 8300, [](State& x) {
        x.flying = false;
        x.fieldFilled = true;
    });
    // The reset leaves `pressed` and `ripple` alone: pressed is already false since tapCopy's
    // release at 6850, and the ripple keeps id 5 into the next cycle.
    add("nextCycle", KeyGuide::cycle, [](State& x) {
        x.step = 1;
        x.apiOn = x.v4On = x.v6On = x.modal = x.copied = x.fingerShown = x.fieldFilled = false;
        x.flying = x.flown = false;
        x.finger.reset();
    });
    return moments;
}

// Flattens every field into one line so a failing EXPECT_EQ shows which fields differ; the finger
// and the ripple's spot print as their enum's integer, or "-" when absent.
std::string describe(const State& s)
{
    auto flag = [](bool b) { return b ? "1" : "0"; };
    std::string out = "step " + std::to_string(s.step) + " api " + flag(s.apiOn) + " v4 " + flag(s.v4On) + " v6 "
        + flag(s.v6On) + " modal " + flag(s.modal) + " copied " + flag(s.copied) + " finger "
        + (s.finger ? std::to_string(static_cast<int>(*s.finger)) : "-") + " shown " + flag(s.fingerShown) + " pressed "
        + flag(s.pressed) + " ripple "
        + (s.ripple ? std::to_string(static_cast<int>(s.ripple->spot)) + "/" + std::to_string(s.ripple->id) : "-")
        + " flying " + flag(s.flying) + " flown " + flag(s.flown) + " filled " + flag(s.fieldFilled);
    return out;
}

// `time` is declared before `guide`, so it is constructed before the guide and destroyed after it.
class KeyGuideScript : public ::testing::Test
{
protected:
    ManualTimeSource time;
    KeyGuide guide;

    // Moves the time to `ms` after the loop's start (the start is at 0).
    void to(qint64 ms) { time.advance(ms - time.now()); }
};

} // namespace

// For each distinct time the state is checked twice. At 1 ms before, it must still equal the
// previous moment; at the time itself, it must equal the new one. This pins each change to its
// exact millisecond.
TEST_F(KeyGuideScript, EveryMomentOfTheFirstCycleAndTheStartOfTheNext)
{
    guide.play(false);
    const std::vector<Moment> moments = firstCycle();
    State before;
    for (std::size_t i = 0; i < moments.size(); ++i) {
        const Moment& m = moments[i];
        // Moments at the same time show together: check the state after the last of them.
        if (i + 1 < moments.size() && moments[i + 1].time == m.time) {
            continue;
        }
        // Time 0 has no earlier millisecond to check.
        if (m.time > 0) {
            to(m.time - 1);
            EXPECT_EQ(describe(guide.state()), describe(before)) << "just before " << m.name << " at " << m.time;
        }
        to(m.time);
        EXPECT_EQ(describe(guide.state()), describe(m.state)) << m.name << " at " << m.time;
        before = m.state;
    }
    // Reaching the cycle's end does not stop the guide; it keeps looping.
    EXPECT_TRUE(guide.isPlaying());
}

// Records each changed signal with the state before and after it and the curve's total length
// (delay plus duration), or nothing for a change made without a curve.
TEST_F(KeyGuideScript, ChangesMoveAlongTheirCurves)
{
    struct Seen
    {
        State before;
        State after;
        std::optional<int> duration;
    };
    std::vector<Seen> seen;
    QObject::connect(&guide, &KeyGuide::changed, [&](const State& before, const std::optional<Motion::Curve>& curve) {
        seen.push_back({ before, guide.state(),
            curve ? std::optional<int>(curve->delay + curve->duration) : std::optional<int>() });
    });
    guide.play(false);
    // One millisecond past the cycle, so the reset at KeyGuide::cycle is also recorded.
    to(KeyGuide::cycle + 1);

    // Returns the first matching change only, so later taps of the same kind are not checked; when
    // nothing matches it adds a failure and yields nullopt.
    auto durationOf = [&](std::function<bool(const Seen&)> match) -> std::optional<int> {
        for (const Seen& s : seen) {
            if (match(s)) {
                return s.duration;
            }
        }
        ADD_FAILURE() << "no such change";
        return std::nullopt;
    };
    EXPECT_EQ(durationOf([](const Seen& s) { return !s.before.fingerShown && s.after.fingerShown; }), 650);
    EXPECT_EQ(durationOf([](const Seen& s) { return !s.before.pressed && s.after.pressed; }), 100);
    EXPECT_EQ(durationOf([](const Seen& s) { return s.before.pressed && !s.after.pressed; }), 150);
    // The ripple changes without a curve.
    EXPECT_EQ(durationOf([](const Seen& s) { return s.before.ripple != s.after.ripple; }), std::nullopt);
    EXPECT_EQ(durationOf([](const Seen& s) { return !s.before.apiOn && s.after.apiOn; }), 300);
    EXPECT_EQ(durationOf([](const Seen& s) { return s.before.step == 1 && s.after.step == 2; }), 250);
    // The dialog springs up: a curve that lasts until it has settled.
    const auto spring = durationOf([](const Seen& s) { return !s.before.modal && s.after.modal; });
    ASSERT_TRUE(spring.has_value());
    // Only a lower bound, since the spring's length depends on when it settles.
    EXPECT_GT(*spring, 300);
    EXPECT_EQ(durationOf([](const Seen& s) { return !s.before.copied && s.after.copied; }), 250);
    EXPECT_EQ(durationOf([](const Seen& s) { return s.before.fingerShown && !s.after.fingerShown; }), 250);
    EXPECT_EQ(durationOf([](const Seen& s) { return !s.before.flying && s.after.flying; }), std::nullopt);
    EXPECT_EQ(durationOf([](const Seen& s) { return !s.before.flown && s.after.flown; }), 800);
    EXPECT_EQ(durationOf([](const Seen& s) { return !s.before.fieldFilled && s.after.fieldFilled; }), 300);
    EXPECT_EQ(durationOf([](const Seen& s) { return s.before.fieldFilled && !s.after.fieldFilled; }), 400);
    // After the reset the finger goes home at once, never animated.
    EXPECT_EQ(durationOf([](const Seen& s) { return s.before.finger && !s.after.finger; }), std::nullopt);
}

// play starts from the same default state the guide already shows, so nothing is signalled before
// the first tap at 500 ms.
TEST_F(KeyGuideScript, TheFirstResetChangesNothingVisible)
{
    int changes = 0;
    QObject::connect(&guide, &KeyGuide::changed, [&] { ++changes; });
    guide.play(false);
    to(499);
    EXPECT_EQ(changes, 0);
}

TEST_F(KeyGuideScript, CancelKeepsTheStateAndTheNextPlayStartsOver)
{
    guide.play(false);
    // 7480 falls between keyLeaves at 7450 and keyFlies at 7500, so the key is flying but not yet
    // flown.
    to(7480);
    const State midFlight = guide.state();
    ASSERT_TRUE(midFlight.flying);
    guide.cancel();
    EXPECT_FALSE(guide.isPlaying());
    // After cancel the script no longer runs, so moving on to 30 s leaves the mid-flight state
    // exactly as it was.
    to(30000);
    EXPECT_EQ(describe(guide.state()), describe(midFlight));

    guide.play(false);
    // A zero advance, so anything due at the new start is processed without time passing.
    time.advance(0);
    const State& s = guide.state();
    EXPECT_FALSE(s.flying);
    EXPECT_FALSE(s.flown);
    EXPECT_FALSE(s.finger.has_value());
    EXPECT_FALSE(s.modal);
    EXPECT_EQ(s.step, 1);
    // The ripple stays until the next tap replaces it.
    ASSERT_TRUE(s.ripple.has_value());
    // 5 is tapCopy's ripple from the cancelled run.
    EXPECT_EQ(s.ripple->id, 5);
}

TEST_F(KeyGuideScript, CancelWhilePressedLeavesThePressUntilTheNextTapReleases)
{
    guide.play(false);
    // 1250 lies between tapApi's press at 1200 and its release at 1330.
    to(1250);
    ASSERT_TRUE(guide.state().pressed);
    guide.cancel();
    guide.play(false);
    const qint64 start = time.now();
    time.advance(0);
    // The restart hides the finger but keeps the press.
    EXPECT_TRUE(guide.state().pressed);
    EXPECT_FALSE(guide.state().fingerShown);
    // Moves to 1330 ms after the restart, which is the first tap's release (500 + 830); advance(0)
    // did not move time, so the subtraction is 0 here.
    time.advance(500 + 830 - (time.now() - start));
    EXPECT_FALSE(guide.state().pressed);
}

TEST_F(KeyGuideScript, RippleNumbersKeepGrowingAcrossCyclesAndPlays)
{
    guide.play(false);
    // 5090 is tapCreate's press, the fourth tap; 6720 is tapCopy's press, the fifth.
    to(4390 + 700);
    EXPECT_EQ(guide.state().ripple->id, 4);
    to(6020 + 700);
    EXPECT_EQ(guide.state().ripple->id, 5);
    // The next cycle's tapApi press continues the count at 6 rather than starting again at 1.
    to(KeyGuide::cycle + 500 + 700);
    EXPECT_EQ(guide.state().ripple->id, 6);
    EXPECT_EQ(guide.state().ripple->spot, GuideSpot::api);
    guide.cancel();
    guide.play(false);
    // A new play after cancel also continues the count: the new run's tapApi press at 1200 gets 7.
    time.advance(1200);
    EXPECT_EQ(guide.state().ripple->id, 7);
}

TEST_F(KeyGuideScript, ReducedMotionShowsTheStillPictureAtOnce)
{
    std::vector<std::optional<Motion::Curve>> curves;
    QObject::connect(&guide, &KeyGuide::changed,
        [&](const State&, const std::optional<Motion::Curve>& curve) { curves.push_back(curve); });
    // With reduced motion the guide jumps straight to its still picture in a single change without
    // a curve: step 3, every toggle on, the dialog open and the key copied. It does not play.
    guide.play(true);
    const State& s = guide.state();
    EXPECT_EQ(s.step, 3);
    EXPECT_TRUE(s.apiOn && s.v4On && s.v6On && s.modal && s.copied);
    EXPECT_FALSE(s.fingerShown);
    EXPECT_FALSE(s.finger.has_value());
    EXPECT_FALSE(s.flying);
    EXPECT_FALSE(s.fieldFilled);
    EXPECT_FALSE(guide.isPlaying());
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_FALSE(curves.front().has_value());
    // Two cycles later nothing has moved.
    time.advance(KeyGuide::cycle * 2);
    EXPECT_EQ(describe(guide.state()), describe(s));
}

TEST_F(KeyGuideScript, ReducedMotionAfterACancelledRunKeepsWhatThatRunLeft)
{
    guide.play(false);
    // 8400 is past keyLands at 8300, so the field is filled.
    to(8400);
    guide.cancel();
    // The still picture does not clear the filled field that the cancelled run left.
    guide.play(true);
    EXPECT_TRUE(guide.state().fieldFilled);
    EXPECT_EQ(guide.state().step, 3);
}

TEST(KeyGuideTexts, StepsAndDemoKey)
{
    ASSERT_EQ(KeyGuide::steps().size(), 3);
    EXPECT_EQ(KeyGuide::steps().at(0).title, QStringLiteral("Turn on API access"));
    EXPECT_EQ(KeyGuide::steps().at(0).detail, QStringLiteral("At the top of Vultr's API page."));
    EXPECT_EQ(KeyGuide::steps().at(1).title, QStringLiteral("Turn on Any IPv4 and Any IPv6"));
    EXPECT_EQ(KeyGuide::steps().at(1).detail, QStringLiteral("Both, or Vultr turns the app away."));
    EXPECT_EQ(KeyGuide::steps().at(2).title, QStringLiteral("Create an API key, then copy it"));
    EXPECT_EQ(KeyGuide::steps().at(2).detail, QStringLiteral("Come back here and tap Paste."));
    EXPECT_EQ(KeyGuide::demoKey(), QStringLiteral("HB3N TW6P JC4L MV7E"));
    // Four groups of four characters plus three spaces make 19.
    EXPECT_EQ(KeyGuide::demoKey().size(), 19);
    EXPECT_EQ(KeyGuide::space(), QStringLiteral("connect"));
}
