// Curves, the spring, reduced motion from the desktop, and animations and timed sequences on a
// time source the test steps.
#include "support/widgets/ManualTimeSource.h"
#include "ui/AnimatedValue.h"
#include "ui/LiveTimeSource.h"
#include "ui/Motion.h"
#include "ui/TimedSequence.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// --- curves -------------------------------------------------------------------------------------

TEST(MotionCurves, NamedCurvesRunFromStartToEndWithTheirShape)
{
    // Durations and at() are in milliseconds: each curve is 0 at 0 ms and 1 at 300 ms. It counts
    // as done only from 300 ms on.
    const Motion::Curve inOut = Motion::easeInOut(300);
    const Motion::Curve out = Motion::easeOut(300);
    const Motion::Curve in = Motion::easeIn(300);
    for (const auto* curve : { &inOut, &out, &in }) {
        EXPECT_DOUBLE_EQ(curve->at(0), 0.0);
        EXPECT_DOUBLE_EQ(curve->at(300), 1.0);
        EXPECT_TRUE(curve->done(300));
        EXPECT_FALSE(curve->done(299));
    }
    // Ease-in-out is symmetric about its middle; ease-out is ahead of the clock, ease-in behind.
    EXPECT_NEAR(inOut.at(150), 0.5, 1e-4);
    // Symmetry about the middle means the values at 60 ms and 240 ms add up to 1.
    EXPECT_NEAR(inOut.at(60) + inOut.at(240), 1.0, 1e-4);
    EXPECT_GT(out.at(150), 0.6);
    EXPECT_LT(in.at(150), 0.4);
}

TEST(MotionCurves, ADelayHoldsTheStartThenRunsTheWholeCurve)
{
    // 100 ms of delay plus 200 ms of duration: the value is still 0 at 100 ms and reaches 1 and
    // done only at 300 ms.
    const Motion::Curve reveal = Motion::revealIn();
    EXPECT_EQ(reveal.delay, 100);
    EXPECT_EQ(reveal.duration, 200);
    EXPECT_DOUBLE_EQ(reveal.at(100), 0.0);
    EXPECT_GT(reveal.at(150), 0.0);
    EXPECT_FALSE(reveal.done(299));
    EXPECT_DOUBLE_EQ(reveal.at(300), 1.0);
    EXPECT_EQ(Motion::revealOut().duration, 120);
    EXPECT_EQ(Motion::resize().duration, Motion::resizeDuration);
}

TEST(MotionCurves, CubicFollowsItsControlPoints)
{
    // A curve that rises steeply at once (0.2, 0.9 …) is most of the way there at a quarter time.
    const Motion::Curve steep = Motion::cubic(0.2, 0.9, 0.25, 1.0, 480);
    // 120 ms is a quarter of 480 ms.
    EXPECT_GT(steep.at(120), 0.7);
    EXPECT_DOUBLE_EQ(steep.at(480), 1.0);
}

TEST(MotionCurves, UnderdampedSpringOvershootsAndSettlesOnTheEnd)
{
    // The duration is where the spring is cut off and snapped to 1. The samples before it must
    // overshoot by 0.5 % to 5 % and end within 0.002 of 1.
    const Motion::Curve spring = Motion::spring(0.45, 0.78);
    // Settling within a thousandth takes a bit under 0.7 s for this spring.
    EXPECT_GT(spring.duration, 550);
    EXPECT_LT(spring.duration, 750);
    qreal highest = 0;
    for (int t = 0; t <= spring.duration; t += 5) {
        highest = std::max(highest, spring.at(t));
    }
    EXPECT_GT(highest, 1.005);
    EXPECT_LT(highest, 1.05);
    EXPECT_DOUBLE_EQ(spring.at(spring.duration), 1.0);
    EXPECT_NEAR(spring.at(spring.duration - 1), 1.0, 2e-3);
}

TEST(MotionCurves, CriticallyDampedSpringNeverPassesTheEnd)
{
    // With these arguments the value must only rise and never exceed 1. The 1e-9 allowance covers
    // rounding.
    const Motion::Curve spring = Motion::spring(0.5, 1.0);
    qreal last = 0;
    for (int t = 0; t <= spring.duration; t += 5) {
        const qreal v = spring.at(t);
        EXPECT_LE(v, 1.0 + 1e-9);
        EXPECT_GE(v, last - 1e-9);
        last = v;
    }
}

TEST(MotionCurves, MixBlendsComponentsAndOpacity)
{
    // Half-way, each component and the alpha land midway: 100, 50 and 127.5 for alpha, rounded to
    // 128.
    const QColor mid = Motion::mix(QColor(0, 0, 0, 0), QColor(200, 100, 50, 255), 0.5);
    EXPECT_NEAR(mid.red(), 100, 1);
    EXPECT_NEAR(mid.green(), 50, 1);
    EXPECT_NEAR(mid.alpha(), 128, 1);
}

// --- reduced motion from the desktop ----------------------------------------------------------

namespace {

// A stand-in for the desktop's settings portal. It answers on a thread of its own, because the
// code under test blocks its own thread while it waits.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The value Read hands back. Read records the requested namespace and key for the test to
    // check after the call returns.
    QVariant answer;
    QString askedNamespace;
    QString askedKey;

public Q_SLOTS:
    // Exported through ExportAllSlots, so its name and argument types form the method callers
    // invoke over the bus.
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        askedNamespace = nameSpace;
        askedKey = key;
        return QDBusVariant(answer);
    }
};

// Registers the fake under the portal's service name and object path on a second, privately named
// session-bus connection, and undoes all of it on destruction. registered tells the test whether
// both registrations succeeded.
class PortalOnBus
{
public:
    explicit PortalOnBus(QVariant answer)
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")))
    {
        m_portal->answer = std::move(answer);
        m_thread.start();
        // Moving the portal to its own running thread lets it answer while the caller's thread is
        // blocked waiting for the reply.
        m_portal->moveToThread(&m_thread);
        registered = m_connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))
            && m_connection.registerObject(
                QStringLiteral("/org/freedesktop/portal/desktop"), m_portal.get(), QDBusConnection::ExportAllSlots);
    }
    // Unregisters and disconnects first, then stops the thread and waits for it. No thread is
    // still running the portal when the members are destroyed.
    ~PortalOnBus()
    {
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        m_connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        m_thread.quit();
        m_thread.wait();
    }

    bool registered = false;
    FakePortal& portal() { return *m_portal; }

private:
    QDBusConnection m_connection;
    QThread m_thread;
    // Held by unique_ptr rather than parented, because Qt refuses moveToThread for an object that
    // has a parent.
    std::unique_ptr<FakePortal> m_portal = std::make_unique<FakePortal>();
};

class ReducedMotion : public ::testing::Test
{
protected:
    // The override variable is saved and cleared, so the portal's answer decides unless a test
    // sets the variable itself. Without a session bus, nothing here can run.
    void SetUp() override
    {
        m_saved = qgetenv("SKERROW_REDUCE_MOTION");
        qunsetenv("SKERROW_REDUCE_MOTION");
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus";
        }
    }
    void TearDown() override { qputenv("SKERROW_REDUCE_MOTION", m_saved); }

private:
    QByteArray m_saved;
};

// Wraps twice: a QVariant holding a QDBusVariant holding the bool, so the reply carries a variant
// inside a variant.
QVariant wrapped(bool value)
{
    return QVariant::fromValue(QDBusVariant(QVariant(value)));
}

} // namespace

TEST_F(ReducedMotion, WithoutAPortalMotionIsNotReduced)
{
    EXPECT_FALSE(Motion::reducedOnDesktop(QDBusConnection::sessionBus()));
}

TEST_F(ReducedMotion, AnimationsTurnedOffOnTheDesktopReduceMotion)
{
    PortalOnBus bus(wrapped(false));
    ASSERT_TRUE(bus.registered);
    // The portal reports animations off, so motion must count as reduced. The namespace and key
    // checks confirm which setting was asked for.
    EXPECT_TRUE(Motion::reducedOnDesktop(QDBusConnection::sessionBus()));
    EXPECT_EQ(bus.portal().askedNamespace, QStringLiteral("org.gnome.desktop.interface"));
    EXPECT_EQ(bus.portal().askedKey, QStringLiteral("enable-animations"));
}

TEST_F(ReducedMotion, AnimationsOnLeaveMotionOn)
{
    PortalOnBus bus(wrapped(true));
    ASSERT_TRUE(bus.registered);
    EXPECT_FALSE(Motion::reducedOnDesktop(QDBusConnection::sessionBus()));
}

TEST_F(ReducedMotion, ASettingWrappedOnlyOnceIsReadToo)
{
    PortalOnBus bus(QVariant(false));
    ASSERT_TRUE(bus.registered);
    EXPECT_TRUE(Motion::reducedOnDesktop(QDBusConnection::sessionBus()));
}

TEST_F(ReducedMotion, ASettingThatIsNotAYesOrNoLeavesMotionOn)
{
    // The string "false" is not a boolean, so it must leave motion on.
    PortalOnBus bus(QVariant::fromValue(QDBusVariant(QVariant(QStringLiteral("false")))));
    ASSERT_TRUE(bus.registered);
    EXPECT_FALSE(Motion::reducedOnDesktop(QDBusConnection::sessionBus()));
}

TEST_F(ReducedMotion, TheOverrideVariableWinsOverThePortal)
{
    PortalOnBus bus(wrapped(true));
    // "1" forces reduced motion even though the portal says animations are on, and "0" turns it
    // off again.
    qputenv("SKERROW_REDUCE_MOTION", "1");
    EXPECT_TRUE(Motion::reducedOnDesktop(QDBusConnection::sessionBus()));
    qputenv("SKERROW_REDUCE_MOTION", "0");
    EXPECT_FALSE(Motion::reducedOnDesktop(QDBusConnection::sessionBus()));
}

// --- animations on a manual time source -------------------------------------------------------

TEST(AnimatedValue, MovesAlongItsCurveAsTimeIsStepped)
{
    ManualTimeSource time;
    ScopedMotion motion;
    QWidget owner;
    AnimatedValue value(0, &owner);
    QSignalSpy finished(&value, &AnimatedValue::finished);

    // Ease-in-out over 330 ms is symmetric, so at 165 ms the value is half of 90. Frames are held
    // only while it moves, and finished fires once at the end.
    value.animateTo(90, Motion::easeInOut(330));
    EXPECT_TRUE(value.isMoving());
    EXPECT_TRUE(time.framesHeld());
    EXPECT_DOUBLE_EQ(value.value(), 0.0);
    time.advance(165);
    EXPECT_NEAR(value.value(), 45.0, 0.05);
    time.advance(165);
    EXPECT_DOUBLE_EQ(value.value(), 90.0);
    EXPECT_FALSE(value.isMoving());
    EXPECT_FALSE(time.framesHeld());
    EXPECT_EQ(finished.count(), 1);
}

TEST(AnimatedValue, ATurnAroundStartsFromWhereItStands)
{
    ManualTimeSource time;
    ScopedMotion motion;
    QWidget owner;
    AnimatedValue value(0, &owner);
    value.animateTo(100, Motion::linear(100));
    time.advance(40);
    // The turnaround starts from the 40 reached so far. After 50 ms of the new 100 ms line: 40 −
    // 0.5 × 40 = 20.
    value.animateTo(0, Motion::linear(100));
    EXPECT_NEAR(value.value(), 40.0, 1e-9);
    time.advance(50);
    EXPECT_NEAR(value.value(), 20.0, 1e-9);
    time.advance(50);
    EXPECT_DOUBLE_EQ(value.value(), 0.0);
}

TEST(AnimatedValue, ReducedMotionShowsTheEndAtOnce)
{
    ManualTimeSource time;
    ScopedMotion motion(true);
    QWidget owner;
    AnimatedValue value(0, &owner);
    QSignalSpy finished(&value, &AnimatedValue::finished);
    // Under reduced motion the end value lands at once, and finished still fires exactly once.
    value.animateTo(1, Motion::spring(0.45, 0.78));
    EXPECT_DOUBLE_EQ(value.value(), 1.0);
    EXPECT_FALSE(value.isMoving());
    EXPECT_FALSE(time.framesHeld());
    EXPECT_EQ(finished.count(), 1);
}

TEST(AnimatedValue, DestroyedWhileMovingReleasesItsFrames)
{
    ManualTimeSource time;
    ScopedMotion motion;
    {
        QWidget owner;
        AnimatedValue value(0, &owner);
        value.animateTo(1, Motion::linear(1000));
        EXPECT_TRUE(time.framesHeld());
    }
    EXPECT_FALSE(time.framesHeld());
    // Stepping time after the value is destroyed must not reach it.
    time.advance(2000);
}

TEST(TimedSequence, StepsRunAtTheirTimesAndATenSecondLoopRunsInMilliseconds)
{
    ManualTimeSource time;
    QStringList log;
    TimedSequence script;
    // Steps are added out of time order. The two at 1530 ms must run in the order they were added,
    // with the 0 ms step first.
    script.add(1530, [&] { log << QStringLiteral("on@%1").arg(time.now()); });
    script.add(0, [&] { log << QStringLiteral("reset@%1").arg(time.now()); });
    script.add(1530, [&] { log << QStringLiteral("second@%1").arg(time.now()); });
    script.setLoopPeriod(10'000);
    script.start();

    time.advance(1529);
    EXPECT_EQ(log, QStringList { QStringLiteral("reset@0") });
    time.advance(1);
    EXPECT_EQ(
        log, (QStringList { QStringLiteral("reset@0"), QStringLiteral("on@1530"), QStringLiteral("second@1530") }));
    // This brings the clock from 1530 to 11530 ms, through the loop restart at 10000 ms.
    time.advance(8470 + 1530);
    EXPECT_EQ(log.mid(3),
        (QStringList { QStringLiteral("reset@10000"), QStringLiteral("on@11530"), QStringLiteral("second@11530") }));

    script.stop();
    // stop() must leave no step queued, so a minute later nothing more is logged.
    EXPECT_EQ(time.pendingSteps(), 0);
    time.advance(60'000);
    EXPECT_EQ(log.size(), 6);
}

TEST(TimedSequence, DestroyingItCancelsWhatIsStillToCome)
{
    ManualTimeSource time;
    int ran = 0;
    {
        TimedSequence script;
        // The sequence is destroyed before its 100 ms step is due, so the step must never run.
        script.add(100, [&] { ++ran; });
        script.start();
    }
    time.advance(200);
    EXPECT_EQ(ran, 0);
}

TEST(ManualTimeSource, AStepWhoseContextIsGoneDoesNotRun)
{
    ManualTimeSource time;
    int ran = 0;
    auto* context = new QObject;
    time.after(10, context, [&] { ++ran; });
    // A step with no context is not tied to any object, so it still runs. Only the one whose
    // context was deleted is dropped, leaving one run.
    time.after(10, nullptr, [&] { ++ran; });
    delete context;
    time.advance(10);
    EXPECT_EQ(ran, 1);
}

TEST(LiveTimeSource, RunsAStepAfterItsDelayUnlessCancelledOrItsContextIsGone)
{
    LiveTimeSource live;
    QObject context;
    bool ran = false;
    bool cancelledRan = false;
    bool orphanRan = false;
    const qint64 start = live.now();
    qint64 ranAt = 0;
    live.after(30, &context, [&] {
        ran = true;
        ranAt = live.now();
    });
    // after() returns a handle that cancel() takes, so the 10 ms step is withdrawn before it can
    // run.
    live.cancel(live.after(10, &context, [&] { cancelledRan = true; }));
    {
        QObject gone;
        live.after(5, &gone, [&] { orphanRan = true; });
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
    // The callback must come at least 29 ms after start; the one-millisecond allowance covers
    // clock granularity.
    EXPECT_GE(ranAt - start, 29);
    // After a further 20 ms, the cancelled 10 ms step and the orphaned 5 ms step would long since
    // have run had either been kept.
    QTest::qWait(20);
    EXPECT_FALSE(cancelledRan);
    EXPECT_FALSE(orphanRan);
}

TEST(LiveTimeSource, SendsFramesOnlyWhileHeld)
{
    LiveTimeSource live;
    QSignalSpy frames(&live, &TimeSource::frame);
    live.holdFrames();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames.count() >= 3; }, 5000));
    live.releaseFrames();
    // A short wait lets a frame already under way arrive before the count is taken, so only frames
    // after the release are counted.
    QTest::qWait(5);
    const auto after = frames.count();
    QTest::qWait(60);
    EXPECT_EQ(frames.count(), after);
}

#include "TestMotion.moc"
