// The silent-server rule on the ManualClock, its texts, and the model's turn-off with a
// recording notification centre.
#include "tunnel/SilentServerNotice.h"
#include "tunnel/SilentServerWatch.h"
#include "tunnel/TunnelModel.h"

#include "fakes/ManualClock.h"
#include "fakes/StandInServices.h"
#include "fakes/TunnelGraph.h"
#include "platform/BuildInfo.h"
#include "platform/Settings.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Observations on one timeline: at `at`, the server answered or not, and the internet check
// said yes, no or was not made.
struct Observation
{
    // Offset from the clock's start time; the test adds it in milliseconds, so 59'900ms lands 59.9
    // s after the start.
    std::chrono::milliseconds at;
    bool serverAnswers;
    std::optional<bool> internetWorks;
    // What observe is expected to return at this step.
    bool turnOff;
};

// A named timeline; the name becomes the generated test name through the instantiation's name
// lambda and is all that PrintTo shows.
struct WatchCase
{
    const char* name;
    std::vector<Observation> observations;
};

// gtest calls this to print the parameter in failure output, so a failing case is named instead of
// dumped as raw bytes.
void PrintTo(const WatchCase& c, std::ostream* os)
{
    *os << c.name;
}

// Empty fixture that only carries the WatchCase parameter type.
class Watch : public testing::TestWithParam<WatchCase>
{
};

constexpr auto silent = false;
constexpr auto answers = true;

} // namespace

// Turns off after a minute of silence with a working internet.
TEST_P(Watch, TurnsOffAfterAMinute)
{
    // The clock supplies only the starting time; each observation gets its own time passed in, so
    // the clock is never advanced.
    ManualClock clock;
    const QDateTime start = clock.now();
    SilentServerWatch watch;
    for (const auto& step : GetParam().observations) {
        const QDateTime now = start.addMSecs(step.at.count());
        // The streamed offset names the failing step, since one case checks several steps.
        EXPECT_EQ(watch.observe(step.serverAnswers, step.internetWorks, now), step.turnOff)
            << "at " << step.at.count() << " ms";
    }
}

// The tables pin the rule: silence from 0 turns off at exactly 60 000 ms, not at 59 900, and stays
// on at 61 000. An answer at 45 s clears the count, silence restarts at 50 s, so 100 s is 50 s of
// silence and only 110 s reaches 60 s. A failed internet check at 30 s does the same: silence
// restarts at 60 s, so 119 999 ms is false and 120 000 ms true. Silence while the internet is down
// never turns off.
INSTANTIATE_TEST_SUITE_P(Timelines, Watch,
    testing::Values(WatchCase { "silentForAMinute",
                        { { 0ms, silent, true, false }, { 59'900ms, silent, true, false },
                            { 60'000ms, silent, true, true }, { 61'000ms, silent, true, true } } },
        WatchCase { "answerRestarts",
            { { 0ms, silent, true, false }, { 40'000ms, silent, true, false },
                { 45'000ms, answers, std::nullopt, false }, { 50'000ms, silent, true, false },
                { 100'000ms, silent, true, false }, { 110'000ms, silent, true, true } } },
        WatchCase { "internetDown",
            { { 0ms, silent, false, false }, { 60'000ms, silent, false, false },
                { 120'000ms, silent, false, false } } },
        WatchCase { "internetFailureRestarts",
            { { 0ms, silent, true, false }, { 30'000ms, silent, false, false }, { 60'000ms, silent, true, false },
                { 119'999ms, silent, true, false }, { 120'000ms, silent, true, true } } },
        WatchCase { "checkNotMade",
            { { 0ms, silent, true, false }, { 30'000ms, silent, std::nullopt, false },
                { 60'000ms, silent, true, false } } },
        WatchCase { "answersOnly", { { 0ms, answers, true, false }, { 90'000ms, answers, true, false } } }),
    [](const auto& info) { return std::string(info.param.name); });

// A silent observation with working internet starts silentSince at its time; a silent one with no
// internet check clears it again and returns false.
TEST(SilentServerWatch, AnObservationThatIsNotSilenceClearsTheClock)
{
    SilentServerWatch watch;
    // A fixed UTC instant, so silentSince can be compared exactly without any clock.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    watch.observe(false, true, now);
    EXPECT_EQ(watch.silentSince, now);
    EXPECT_FALSE(watch.observe(false, std::nullopt, now.addSecs(1)));
    EXPECT_EQ(watch.silentSince, std::nullopt);
    EXPECT_EQ(watch.limit, 60s);
}

// The texts and keys are compared literally; notificationTitle and outsideHost are calls, and
// outsideHost returns the BuildInfo field it is given.
TEST(SilentServerNotice, TextsAndKeys)
{
    EXPECT_EQ(SilentServerNotice::title, QStringLiteral("Turned Off"));
    EXPECT_EQ(SilentServerNotice::inApp, QStringLiteral("Server stopped answering. Replace it in Settings."));
    EXPECT_EQ(SilentServerNotice::notification,
        QStringLiteral("Your server stopped answering, which blocked your internet. Replace it in Settings, or click "
                       "the power button to try again."));
    EXPECT_EQ(SilentServerNotice::notificationTitle(), QStringLiteral("Skerrow turned off"));
    EXPECT_EQ(SilentServerNotice::notificationID, QStringLiteral("skerrow.silent-server"));
    EXPECT_EQ(SilentServerNotice::markerKey, QStringLiteral("stoppedForSilentServer"));
    BuildInfo info;
    info.outsideHost = QStringLiteral("outside.test");
    EXPECT_EQ(SilentServerNotice::outsideHost(info), QStringLiteral("outside.test"));
}

// Of the four combinations, only both arguments false counts.
TEST(SilentServerNotice, AFailureCountsOnlyWithoutABuildOrASignIn)
{
    EXPECT_TRUE(SilentServerNotice::counts(false, false));
    EXPECT_FALSE(SilentServerNotice::counts(true, false));
    EXPECT_FALSE(SilentServerNotice::counts(false, true));
    EXPECT_FALSE(SilentServerNotice::counts(true, true));
}

// --- The model's turn-off ---

namespace {

// Keeps every post in order instead of showing it; postNow finishes without suspending.
class RecordingNotifier : public Notifier
{
public:
    struct Post
    {
        QString id;
        QString title;
        QString body;
    };

    QCoro::Task<> postNow(QString id, QString title, QString body) override
    {
        posts.append({ id, title, body });
        co_return;
    }

    QList<Post> posts;
};

// Installs a server on port 8443 and a desired word of "smart", so each model starts switched on.
class TurnOff : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestFiles::write(
            helperDir + QStringLiteral("/server.json"), R"({"name":"Tokyo","server":"203.0.113.7","port":8443})"));
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), "smart\n"));
    }

    // Each call builds a fresh model over the same helper files and settings, which is how a
    // relaunch is played.
    std::unique_ptr<TunnelModel> makeModel()
    {
        TunnelWatchers watchers;
        // The model gets the fixture's notifier; the last test resets it first, so the model gets
        // none.
        watchers.notices = notifier;
        return std::make_unique<TunnelModel>(graph.services(
            settings, clock, HelperPaths(helperDir, stateDir), standIns.services(), std::move(watchers)));
    }

    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    QString stateDir = dir.filePath(QStringLiteral("state"));
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    StandInServices standIns { dir.path() };
    ManualClock clock;
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    TunnelGraph graph;
};

} // namespace

// Turning off bumps the generation by one, resets the silent watch, writes "off" for the helper
// and stores the server's host and port as the marker; it differs from a plain switch-off by the
// turnedOff phase.
TEST_F(TurnOff, SwitchesOffLeavesTheMarkerAndPostsOneNotice)
{
    const auto model = makeModel();
    ASSERT_TRUE(model->isOn());
    const auto generation = model->generation();
    model->turnOffForSilentServer();
    EXPECT_FALSE(model->isOn());
    EXPECT_EQ(model->phase(), Phase::turnedOff()) << "not merely off";
    EXPECT_EQ(model->generation(), generation + 1);
    EXPECT_EQ(model->healthTick().silentWatch(), SilentServerWatch {});
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/state/desired")), "off\n");
    EXPECT_EQ(settings.string(SilentServerNotice::markerKey), QStringLiteral("203.0.113.7:8443"));
    // Settling first lets pending asynchronous work finish before exactly one post is expected.
    ManualClock::settle();
    ASSERT_EQ(notifier->posts.size(), 1);
    EXPECT_EQ(notifier->posts.first().id, QStringLiteral("skerrow.silent-server"));
    EXPECT_EQ(notifier->posts.first().title, QStringLiteral("Skerrow turned off"));
    EXPECT_EQ(notifier->posts.first().body, SilentServerNotice::notification);

    // Off again keeps the marker; on removes it.
    model->setOn(false);
    // A second switch-off leaves the marker in place; only switching on removes it.
    EXPECT_TRUE(settings.contains(SilentServerNotice::markerKey));
    model->setOn(true);
    EXPECT_FALSE(settings.contains(SilentServerNotice::markerKey));
}

// The marker and the "off" word survive the first model, so a model built afterwards starts in
// turnedOff.
TEST_F(TurnOff, TheNextLaunchShowsTheTurnedOffStateAgain)
{
    makeModel()->turnOffForSilentServer();
    EXPECT_EQ(makeModel()->phase(), Phase::turnedOff());
}

// With no server.json the turn-off changes nothing: no phase change, no marker and no post.
TEST_F(TurnOff, WithoutAnInstalledServerNothingHappens)
{
    QFile::remove(helperDir + QStringLiteral("/server.json"));
    const auto model = makeModel();
    const Phase before = model->phase();
    model->turnOffForSilentServer();
    ManualClock::settle();
    EXPECT_EQ(model->phase(), before);
    EXPECT_FALSE(settings.contains(SilentServerNotice::markerKey));
    EXPECT_TRUE(notifier->posts.isEmpty());
}

// With no notifier the phase and marker still change; nothing is posted because nothing is there
// to post to.
TEST_F(TurnOff, WithoutANotificationCentreTheTurnOffStillHappens)
{
    notifier.reset();
    const auto model = makeModel();
    model->turnOffForSilentServer();
    EXPECT_EQ(model->phase(), Phase::turnedOff());
    EXPECT_EQ(settings.string(SilentServerNotice::markerKey), QStringLiteral("203.0.113.7:8443"));
}
