// The interview's explanatory screens: the why diagram's five steps at their times on the views'
// manual time, the finished picture at once with motion reduced or under a still ancestor, steps
// that fall due after the diagram is gone, the flowing line's dashes, the breathing hotspot sign,
// the bold runs of the body texts, the two buttons, and pictures of both screens.
#include "interview/Interview.h"
#include "interview/views/BarButton.h"
#include "interview/views/BodyText.h"
#include "interview/views/ContinueBar.h"
#include "interview/views/HotspotPicture.h"
#include "interview/views/InterviewStyle.h"
#include "interview/views/SharedVersusYours.h"
#include "interview/views/ThereAlreadyScreen.h"
#include "interview/views/WhyScreen.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "ui/PlainLabel.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace WidgetHarness;
using State = SharedVersusYours::State;
using TextRun = BodyText::Run;

namespace {

// Screens are shown 288 wide, the same width a screen gets inside a 320-wide Framed after its
// 16-pixel margins on each side (320 - 16 - 16 = 288).
constexpr int screenWidth = 288;

// Only the place is set, to China; every other answer keeps its default, and the why texts are
// built from that.
Interview::Why chinaWhy()
{
    Answers answers;
    answers.place = Answers::Place::China;
    return Interview::why(answers);
}

} // namespace

// --- Body text ---

struct RunsCase
{
    // Also the test's name, through the naming lambda of the instantiation.
    const char* name;
    // Input text with ** markers; converted from UTF-8 in the test.
    const char* marked;
    QList<TextRun> runs;
};

class BodyRuns : public testing::TestWithParam<RunsCase>
{
};

// The cases fix the rules of BodyText::runs: only paired ** markers make a bold run, an unpaired
// marker stays as literal text ("a **b" is one plain run), HTML passes through as plain text, a
// span at the start yields no empty leading run, and an empty string gives no runs at all.
TEST_P(BodyRuns, BoldBetweenMarkers)
{
    const RunsCase& c = GetParam();
    EXPECT_EQ(BodyText::runs(QString::fromUtf8(c.marked)), c.runs);
}

INSTANTIATE_TEST_SUITE_P(Texts, BodyRuns,
    testing::Values(RunsCase { "plain", "no markers", { { QStringLiteral("no markers"), false } } },
        RunsCase { "middle", "a **b** c",
            { { QStringLiteral("a "), false }, { QStringLiteral("b"), true }, { QStringLiteral(" c"), false } } },
        RunsCase { "atStart", "**b** c", { { QStringLiteral("b"), true }, { QStringLiteral(" c"), false } } },
        RunsCase { "twoSpans", "**a** and **b**.",
            { { QStringLiteral("a"), true }, { QStringLiteral(" and "), false }, { QStringLiteral("b"), true },
                { QStringLiteral("."), false } } },
        RunsCase { "unpaired", "a **b", { { QStringLiteral("a **b"), false } } },
        RunsCase {
            "pairThenUnpaired", "**a** b **c", { { QStringLiteral("a"), true }, { QStringLiteral(" b **c"), false } } },
        RunsCase {
            "markup", "<b>x</b> **y**", { { QStringLiteral("<b>x</b> "), false }, { QStringLiteral("y"), true } } },
        RunsCase { "empty", "", {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BodyText, ShowsTheTextsWithoutMarkers)
{
    Answers answers;
    answers.place = Answers::Place::China;
    BodyText there(Interview::thereAlreadyBody(answers));
    EXPECT_FALSE(there.text().contains(QStringLiteral("**")));
    EXPECT_TRUE(there.text().contains(QStringLiteral("Your phone's roaming data from home usually")));
    // Collects the highlighted runs of the real text, to show the China body has exactly one bold
    // span.
    QList<QString> bold;
    for (const TextRun& run : there.runs()) {
        if (run.highlighted) {
            bold << run.text;
        }
    }
    EXPECT_EQ(bold, QList<QString> { QStringLiteral("roaming data from home") });
}

// --- Screens ---

TEST(WhyScreen, TitleAsItIsBodyRenderedAndTwoButtons)
{
    // Counters the two callbacks raise, to prove each click reaches its own callback once.
    int nexts = 0;
    int backs = 0;
    // The title carries markers on purpose: the title keeps them verbatim while the body renders
    // them away.
    Interview::Why why { QStringLiteral("A **title** stays"), QStringLiteral("Body **bold** text") };
    // The lambdas capture the counters by reference, so the screen must not outlive this scope.
    WhyScreen screen(
        why, [&] { ++nexts; }, [&] { ++backs; });
    show(&screen, screenWidth);
    EXPECT_EQ(screen.title()->text(), QStringLiteral("A **title** stays"));
    EXPECT_EQ(screen.body()->text(), QStringLiteral("Body bold text"));
    // The only controls are the two buttons: the diagram takes no input.
    const QList<QAbstractButton*> buttons = screen.findChildren<QAbstractButton*>();
    EXPECT_EQ(buttons.size(), 2);
    // The diagram lets mouse events through, which together with the count of two buttons means it
    // takes no input.
    EXPECT_TRUE(screen.diagram()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A point a few pixels inside the button's own rectangle, enough to land a click on it.
    click(screen.bar()->continueButton(), QPoint(5, 5));
    click(screen.bar()->backButton(), QPoint(5, 5));
    EXPECT_EQ(nexts, 1);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(screen.bar()->backButton()->text(), QStringLiteral("\u2039 Back"));
    // The diagram's accessible name is the fixed description the diagram class provides.
    EXPECT_EQ(screen.diagram()->accessibleName(), SharedVersusYours::accessibleText);
}

TEST(ThereAlreadyScreen, TitleBodyPictureAndTwoButtons)
{
    int nexts = 0;
    int backs = 0;
    Answers answers;
    answers.place = Answers::Place::Restricted;
    // A restricted place gives a body that opens with the restricted-country sentence, unlike the
    // China text in the body test.
    ThereAlreadyScreen screen(
        Interview::thereAlreadyBody(answers), [&] { ++nexts; }, [&] { ++backs; });
    show(&screen, screenWidth);
    EXPECT_EQ(screen.title()->text(), QStringLiteral("You're there already"));
    EXPECT_TRUE(screen.body()->text().startsWith(QStringLiteral("In a restricted country, ")));
    EXPECT_EQ(screen.findChildren<QAbstractButton*>().size(), 2);
    click(screen.bar()->continueButton(), QPoint(5, 5));
    click(screen.bar()->backButton(), QPoint(5, 5));
    EXPECT_EQ(nexts, 1);
    EXPECT_EQ(backs, 1);
    // With motion reduced the sign stands at full strength.
    EXPECT_DOUBLE_EQ(screen.picture()->signOpacity(), 1);
    // 1.08 is the top of the breathing range the next test walks through.
    EXPECT_DOUBLE_EQ(screen.picture()->signScale(), 1.08);
    EXPECT_FALSE(screen.picture()->isBreathing());
}

TEST(HotspotPicture, BreathesWhileShownAndStopsWhenHidden)
{
    ManualTimeSource time;
    // With ScopedMotion motion is on for this scope; tests without it, such as the still diagram
    // test, get the finished picture at once.
    ScopedMotion motion;
    HotspotPicture picture;
    show(&picture, 200);
    // The breath starts at its low point: opacity 0.35, scale 0.92.
    ASSERT_TRUE(picture.isBreathing());
    EXPECT_NEAR(picture.signOpacity(), 0.35, 1e-9);
    EXPECT_NEAR(picture.signScale(), 0.92, 1e-9);
    // After 1100 ms it reaches the top, 1 and 1.08; another 550 ms puts it midway down, strictly
    // between the bounds, and a further 550 ms brings it back to 0.35, so one breath is 2200 ms.
    time.advance(1100);
    EXPECT_NEAR(picture.signOpacity(), 1, 1e-9);
    EXPECT_NEAR(picture.signScale(), 1.08, 1e-9);
    time.advance(550);
    EXPECT_GT(picture.signOpacity(), 0.35);
    EXPECT_LT(picture.signOpacity(), 1);
    time.advance(550);
    EXPECT_NEAR(picture.signOpacity(), 0.35, 1e-9);
    // Hiding stops the breathing at once, with no time advanced.
    picture.hide();
    EXPECT_FALSE(picture.isBreathing());
}

TEST(HotspotPicture, StandsStillUnderAStillAncestor)
{
    ManualTimeSource time;
    ScopedMotion motion;
    QWidget holder;
    // The still flag is set on the parent, and the picture reads it from its ancestor, so it
    // stands still even with motion on.
    InterviewStyle::setStill(&holder, true);
    // The holder owns the picture through the parent, so there is no separate delete.
    auto* picture = new HotspotPicture(&holder);
    show(&holder, 200);
    EXPECT_FALSE(picture->isBreathing());
    EXPECT_DOUBLE_EQ(picture->signOpacity(), 1);
}

// --- The diagram ---

class Diagram : public testing::Test
{
protected:
    void SetUp() override
    {
        // Shown in SetUp before any advance, so every test's advances count from the moment the
        // diagram appears.
        diagram = std::make_unique<SharedVersusYours>();
        show(diagram.get(), screenWidth);
    }

    // Declared before the diagram so time and motion exist when it is shown and are destroyed
    // after it.
    ManualTimeSource time;
    ScopedMotion motion;
    std::unique_ptr<SharedVersusYours> diagram;
};

struct StepCase
{
    const char* name;
    qint64 at;
    // Five flags, one for each step: people, wires, the user's side, blocked, glow.
    State state;
};

class DiagramSteps : public Diagram, public testing::WithParamInterface<StepCase>
{
};

TEST_P(DiagramSteps, StatesAtTheirTimes)
{
    const StepCase& c = GetParam();
    time.advance(c.at);
    EXPECT_EQ(diagram->state(), c.state);
}

// The steps fall due at 120, 300, 1000, 1800 and 2200 ms; each case one millisecond earlier pins
// the boundary exactly.
INSTANTIATE_TEST_SUITE_P(Times, DiagramSteps,
    testing::Values(StepCase { "start", 0, { false, false, false, false, false } },
        StepCase { "beforePeople", 119, { false, false, false, false, false } },
        StepCase { "people", 120, { true, false, false, false, false } },
        StepCase { "beforeWires", 299, { true, false, false, false, false } },
        StepCase { "wires", 300, { true, true, false, false, false } },
        StepCase { "beforeMine", 999, { true, true, false, false, false } },
        StepCase { "mine", 1000, { true, true, true, false, false } },
        StepCase { "beforeBlocked", 1799, { true, true, true, false, false } },
        StepCase { "blocked", 1800, { true, true, true, true, false } },
        StepCase { "beforeGlow", 2199, { true, true, true, true, false } },
        StepCase { "glow", 2200, { true, true, true, true, true } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Diagram, PeoplePopUpOneAfterAnother)
{
    time.advance(120);
    // At 170 ms, 50 ms into the people step, the first person is past 0.3 while the tenth has
    // barely begun.
    time.advance(50);
    // The first is on its way, the last not yet.
    EXPECT_GT(diagram->personScale(0), 0.3);
    EXPECT_LT(diagram->personScale(9), 0.02);
    // 170 + 930 = 1100 ms, by which time all ten people (indices 0 to 9) stand at full size.
    time.advance(450 + 480);
    for (int i = 0; i < 10; ++i) {
        EXPECT_DOUBLE_EQ(diagram->personScale(i), 1) << i;
    }
}

// The last wire starts at 0.75 s and is whole at 1.35 s, while the user's side is still coming.
TEST_F(Diagram, TheLastWireDrawsFromThreeQuartersToOneThirtyFive)
{
    time.advance(750);
    EXPECT_DOUBLE_EQ(diagram->wireDrawn(9), 0);
    EXPECT_GT(diagram->wireDrawn(0), 0.9);
    // At 1050 ms the last wire is partly drawn and the user's side, due at 1000 ms, has begun.
    time.advance(300);
    EXPECT_GT(diagram->wireDrawn(9), 0);
    EXPECT_LT(diagram->wireDrawn(9), 1);
    EXPECT_GT(diagram->mineShare(), 0);
    // 1349 ms is still short of whole; one more millisecond, 1350, completes it, while the user's
    // side is still below full.
    time.advance(299);
    EXPECT_LT(diagram->wireDrawn(9), 1);
    time.advance(1);
    EXPECT_DOUBLE_EQ(diagram->wireDrawn(9), 1);
    EXPECT_LT(diagram->mineShare(), 1);
}

TEST_F(Diagram, BlockingTurnsTheWiresAndServerRedAndDrawsTheCross)
{
    // At 1800 ms the cross has not begun; it is partway at 2000 and whole at 2200, while the wires
    // only finish turning red at 2400.
    time.advance(1800);
    EXPECT_DOUBLE_EQ(diagram->blockedShare(), 0);
    time.advance(200);
    EXPECT_GT(diagram->blockedShare(), 0);
    EXPECT_LT(diagram->blockedShare(), 1);
    time.advance(200);
    EXPECT_DOUBLE_EQ(diagram->blockedShare(), 1);
    EXPECT_LT(diagram->wiresRed(), 1);
    time.advance(200);
    EXPECT_DOUBLE_EQ(diagram->wiresRed(), 1);
}

TEST_F(Diagram, TheGlowPulsesForAsLongAsItShows)
{
    // The glow starts at 0 at 2200 ms, peaks at 3400 and is back at 0 at 4600; 12600 ms more puts
    // it 600 ms into a rise, which shows the pulse keeps repeating.
    time.advance(2200);
    EXPECT_DOUBLE_EQ(diagram->glowLevel(), 0);
    time.advance(1200);
    EXPECT_NEAR(diagram->glowLevel(), 1, 1e-9);
    time.advance(1200);
    EXPECT_NEAR(diagram->glowLevel(), 0, 1e-9);
    time.advance(600 + 12000);
    EXPECT_GT(diagram->glowLevel(), 0.4);
}

TEST_F(Diagram, TheFlowRunsOnceTheUsersSideShows)
{
    // The flow starts with the user's side at 1000 ms, stops while hidden, and runs again when
    // shown.
    EXPECT_FALSE(diagram->flowRunning());
    time.advance(1000);
    EXPECT_TRUE(diagram->flowRunning());
    diagram->hide();
    EXPECT_FALSE(diagram->flowRunning());
    diagram->show();
    EXPECT_TRUE(diagram->flowRunning());
}

TEST_F(Diagram, StepsThatFallDueAfterItIsGoneDoNothing)
{
    time.advance(500);
    // Destroyed at 500 ms with later steps still pending; advancing past them must not touch the
    // gone diagram, and reaching SUCCEED is the check.
    diagram.reset();
    time.advance(3000);
    SUCCEED();
}

TEST(DiagramStill, WithMotionReducedTheFinishedPictureShowsAtOnce)
{
    // Without ScopedMotion motion is reduced: the finished state has the glow flag off, no flow,
    // and nothing scheduled on the time source.
    ManualTimeSource time;
    SharedVersusYours diagram;
    show(&diagram, screenWidth);
    EXPECT_EQ(diagram.state(), (State { true, true, true, true, false }));
    EXPECT_DOUBLE_EQ(diagram.personScale(9), 1);
    EXPECT_DOUBLE_EQ(diagram.wireDrawn(9), 1);
    EXPECT_DOUBLE_EQ(diagram.wiresRed(), 1);
    EXPECT_DOUBLE_EQ(diagram.blockedShare(), 1);
    EXPECT_DOUBLE_EQ(diagram.mineShare(), 1);
    EXPECT_DOUBLE_EQ(diagram.glowLevel(), 0);
    EXPECT_FALSE(diagram.flowRunning());
    EXPECT_EQ(time.pendingSteps(), 0);
}

TEST(DiagramStill, UnderAStillAncestorItRunsNothing)
{
    ManualTimeSource time;
    ScopedMotion motion;
    QWidget holder;
    InterviewStyle::setStill(&holder, true);
    auto* diagram = new SharedVersusYours(&holder);
    show(&holder, screenWidth);
    EXPECT_EQ(diagram->state(), (State { true, true, true, true, false }));
    EXPECT_FALSE(diagram->flowRunning());
    // A still ancestor gives the same finished picture even with motion on, and schedules no
    // steps.
    EXPECT_EQ(time.pendingSteps(), 0);
}

struct PhaseCase
{
    const char* name;
    qint64 ms;
    double phase;
};

class DashPhases : public testing::TestWithParam<PhaseCase>
{
};

// The dash offset moves 16 pixels a second against the line and wraps each second: 250 ms gives
// -4, 12500 ms leaves 500 ms and gives -8, and -250 ms gives +4.
TEST_P(DashPhases, MarchSixteenPixelsASecond)
{
    EXPECT_NEAR(SharedVersusYours::dashPhase(GetParam().ms), GetParam().phase, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Times, DashPhases,
    testing::Values(PhaseCase { "zero", 0, 0.0 }, PhaseCase { "quarter", 250, -4.0 },
        PhaseCase { "almost", 999, -15.984 }, PhaseCase { "wholeSecond", 3000, 0.0 },
        PhaseCase { "later", 12500, -8.0 }, PhaseCase { "negative", -250, 4.0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiagramShapes, WireAndCross)
{
    // A wire is a single straight segment from start to end.
    const QPainterPath wire = SharedVersusYours::wire(QPointF(1, 2), QPointF(5, 6));
    ASSERT_EQ(wire.elementCount(), 2);
    EXPECT_EQ(QPointF(wire.elementAt(0)), QPointF(1, 2));
    EXPECT_EQ(QPointF(wire.elementAt(1)), QPointF(5, 6));
    // The cross is two diagonals; the second opens with a move to the top-right corner, so the
    // strokes are not joined.
    const QPainterPath cross = SharedVersusYours::cross(QRectF(0, 0, 12, 12));
    ASSERT_EQ(cross.elementCount(), 4);
    EXPECT_EQ(QPointF(cross.elementAt(0)), QPointF(0, 0));
    EXPECT_EQ(QPointF(cross.elementAt(1)), QPointF(12, 12));
    EXPECT_TRUE(cross.elementAt(2).isMoveTo());
    EXPECT_EQ(QPointF(cross.elementAt(2)), QPointF(12, 0));
    EXPECT_EQ(QPointF(cross.elementAt(3)), QPointF(0, 12));
}

// Pixels where the design fixes them: the blocked shared server's edge in red, the user's dot in
// teal, nothing on the right before the user's side comes in.
TEST_F(Diagram, DrawsItsColoursWhereTheDesignPutsThem)
{
    // The canvas is centred in the wider widget; adding this offset turns canvas coordinates into
    // widget pixels.
    const qreal left = (diagram->width() - SharedVersusYours::canvas.width()) / 2;
    auto at = [&](QPointF point) { return pixel(diagram.get(), (point + QPointF(left, 0)).toPoint()); };
    const QColor window = diagram->palette().color(QPalette::Window);
    // Before any time passes nothing is drawn at the user's point, so it shows the window colour.
    EXPECT_TRUE(near(at(SharedVersusYours::user), window));
    time.advance(3000);
    settle();
    // Once everything has shown the user's dot is teal, within a tolerance of 8.
    EXPECT_TRUE(near(at(SharedVersusYours::user), InterviewStyle::teal(diagram.get()), 8));
    // The left edge of the shared server, at its middle height.
    const QColor edge = at(SharedVersusYours::sharedServer - QPointF(11.25, 0));
    // Red exceeds blue by more than 40 where the blocked server's edge is drawn.
    EXPECT_GT(edge.red(), edge.blue() + 40);
}

// --- Pictures for review ---

namespace {

struct Framed
{
    // The frame owns the screen once the layout adds it, so each Framed cleans up its own screen.
    QWidget frame;

    explicit Framed(QWidget* screen, Theme::Appearance look)
    {
        frame.setPalette(Theme::palette(look));
        frame.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&frame);
        column->setContentsMargins(16, 8, 16, 12);
        column->addWidget(screen);
        show(&frame, 320);
    }
};

} // namespace

TEST(WhyScreenPictures, Screens)
{
    for (const Theme::Appearance look : { Theme::Appearance::Light, Theme::Appearance::Dark }) {
        const QString suffix = look == Theme::Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        // Empty callbacks: nothing is clicked in pictures.
        Framed why(new WhyScreen(chinaWhy(), {}, {}), look);
        savePicture(&why.frame, QStringLiteral("interview-why-") + suffix);
        Answers china;
        china.place = Answers::Place::China;
        Framed there(new ThereAlreadyScreen(Interview::thereAlreadyBody(china), {}, {}), look);
        savePicture(&there.frame, QStringLiteral("interview-there-") + suffix);
    }
}

TEST(WhyScreenPictures, DiagramOverTime)
{
    ManualTimeSource time;
    ScopedMotion motion;
    Framed why(new WhyScreen(chinaWhy(), {}, {}), Theme::Appearance::Light);
    for (const int at : { 200, 700, 1300, 2000, 3400 }) {
        // Advancing by the difference reaches each absolute time in turn; 3400 ms is the glow's
        // first peak.
        time.advance(at - time.now());
        savePicture(&why.frame, QStringLiteral("interview-why-at-%1ms").arg(at));
    }
}
