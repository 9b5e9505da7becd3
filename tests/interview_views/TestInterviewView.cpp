// The interview page over a real model in a temporary settings file, on the views' manual time:
// a pick moves on by itself after 0.43 s unless the position moved meanwhile, Back and Skip, the
// progress bars and the chip line, the slide between screens, the one height of the screen area,
// and delayed steps that fall due after the page (or the interview) is gone.
#include "interview/Interview.h"
#include "interview/InterviewModel.h"
#include "interview/views/BarButton.h"
#include "interview/views/ChipLine.h"
#include "interview/views/ContinueBar.h"
#include "interview/views/InterviewStyle.h"
#include "interview/views/InterviewView.h"
#include "interview/views/OptionRow.h"
#include "interview/views/ProgressSegments.h"
#include "interview/views/QuestionScreen.h"
#include "interview/views/ScreenStage.h"
#include "interview/views/SizingGhosts.h"
#include "interview/views/WhyScreen.h"
#include "platform/Settings.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "ui/PlainLabel.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

#include <memory>

using namespace WidgetHarness;
using Kind = ProgressSegments::Kind;

namespace {

// Every page is shown at this width, and the height checks compare heightForWidth at the same
// width.
constexpr int panelWidth = 320;

// Compares with near()'s tolerance and prints both colours as #AARRGGBB on failure.
#define EXPECT_COLOUR(actual, expected)                                                                                \
    EXPECT_TRUE(near((actual), (expected))) << "got " << (actual).name(QColor::HexArgb).toStdString() << ", wanted "   \
                                            << (expected).name(QColor::HexArgb).toStdString()

} // namespace

// Members are declared so that the settings, the manual time and the model all exist before SetUp
// makes the page. The page is destroyed first because it is declared last.
class InterviewPage : public testing::Test
{
protected:
    void SetUp() override { makePage(); }

    void makePage()
    {
        page = std::make_unique<InterviewView>(model);
        show(page.get(), panelWidth);
    }

    // Lets the page's refresh run.
    static void settleAll()
    {
        settle();
        // Screens replaced during a refresh are removed with deferred deletes. Flushing them lets
        // checks see only the screens still in use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Gives null on the why and there screens, which are not QuestionScreens.
    QuestionScreen* question() const { return qobject_cast<QuestionScreen*>(page->currentScreen()); }

    void pickRow(int index)
    {
        QuestionScreen* screen = question();
        ASSERT_NE(screen, nullptr);
        // The point (40, 10) lies inside the row, away from its edges.
        click(screen->rows()[index], QPoint(40, 10));
    }

    void clickButton(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        click(button, button->rect().center());
    }

    // Moves the model to `target` through its own operations.
    void moveTo(const Screen& target)
    {
        // Stopping at the last screen keeps the loop finite when the target is not in the list.
        // The assert then reports the miss.
        while (model.screen() != target && !model.isLast()) {
            model.next();
        }
        ASSERT_EQ(model.screen(), target);
        settleAll();
    }

    // The next pass of the event loop and the moves it makes.
    void turn()
    {
        // Advancing by zero runs only the steps already due, such as the move that Back, Skip or
        // Continue queue for the next pass.
        time.advance(0);
        settleAll();
    }

    QTemporaryDir dir;
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    ManualTimeSource time;
    InterviewModel model { settings };
    std::unique_ptr<InterviewView> page;
};

// --- Moving on after a pick ---

TEST_F(InterviewPage, APickMovesOnAfterItsDelay)
{
    EXPECT_EQ(page->welcome()->text(), QStringLiteral("Welcome to Skerrow"));
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->question().id, QuestionID::Place);
    // Row 0 is China.
    pickRow(0);
    // At once: the answer is in, the row marked, the position unchanged.
    EXPECT_EQ(model.answers().place, Answers::Place::China);
    settleAll();
    EXPECT_TRUE(question()->rows()[0]->isSelected());
    // One millisecond short of the delay nothing has moved. The last millisecond triggers the
    // advance.
    time.advance(InterviewView::advanceDelay - 1);
    EXPECT_EQ(model.index(), 0);
    time.advance(1);
    settleAll();
    EXPECT_EQ(model.index(), 1);
    EXPECT_EQ(model.direction(), 1);
    EXPECT_EQ(page->shownIndex(), 1);
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->question().id, QuestionID::Now);
    EXPECT_EQ(question()->question().title, QStringLiteral("Where are you with China right now?"));
    // The move was kept.
    EXPECT_TRUE(settings.data(InterviewModel::progressKey)->contains("\"index\":1"));
}

TEST_F(InterviewPage, BackWithinTheDelayCancelsTheAdvance)
{
    // Home keeps the list at eight screens, so Tried is at index 2.
    model.pick(3);
    moveTo(Screen::ask(QuestionID::Tried));
    const int at = model.index();
    pickRow(1);
    time.advance(200);
    // Back comes 200 ms into the pick's 0.43 s delay.
    clickButton(question()->backButton());
    // The direction is set at once, the move on the next pass.
    EXPECT_EQ(model.direction(), -1);
    EXPECT_EQ(model.index(), at);
    turn();
    EXPECT_EQ(model.index(), at - 1);
    // By the time the pick's advance falls due the position has already moved, so it does nothing
    // and the answer, row 1 (Slow), stays.
    time.advance(1000);
    settleAll();
    EXPECT_EQ(model.index(), at - 1);
    EXPECT_EQ(model.answers().tried, Answers::Tried::Slow);
}

TEST_F(InterviewPage, TwoQuickPicksMoveOnOnce)
{
    pickRow(2);
    time.advance(100);
    // Each pick schedules its own advance. The first moves to index 1 at 430 ms. The second falls
    // due at 530 ms, finds that the position moved and does nothing, so the interview moves once.
    pickRow(3);
    time.advance(1000);
    settleAll();
    EXPECT_EQ(model.index(), 1);
    EXPECT_EQ(model.answers().place, Answers::Place::Home);
    EXPECT_EQ(model.screen(), Screen::ask(QuestionID::Length));
}

// A pick that changes the list: the advance still happens, to the screen that now follows.
TEST_F(InterviewPage, APickOnNowLeadsToTheAlreadyThereScreen)
{
    model.pick(0);
    moveTo(Screen::ask(QuestionID::Now));
    // Visiting inserts the there screen, so the advance lands on it rather than on Length.
    pickRow(1); // visiting
    time.advance(InterviewView::advanceDelay);
    settleAll();
    EXPECT_EQ(model.screen(), Screen::thereAlready());
    EXPECT_EQ(page->currentScreen()->objectName(), QStringLiteral("interview.there"));
}

TEST_F(InterviewPage, SkipLeavesTheQuestionUnansweredAndMovesOn)
{
    model.pick(3);
    moveTo(Screen::ask(QuestionID::Tried));
    model.pick(0);
    const int at = model.index();
    // The third argument makes this a skip, which clears the Tried answer picked just before. The
    // move itself waits for the next pass.
    InterviewView::go(model, +1, true);
    EXPECT_EQ(model.index(), at);
    turn();
    EXPECT_EQ(model.index(), at + 1);
    EXPECT_FALSE(model.answers().tried.has_value());
}

TEST_F(InterviewPage, OnTheLastScreenAPickStaysAndSkipEndsTheInterview)
{
    moveTo(Screen::ask(QuestionID::Heard));
    // Row 2 of Heard is Search. The advance finds no screen after this one, so the page stays.
    pickRow(2);
    time.advance(InterviewView::advanceDelay);
    settleAll();
    // Nowhere further to go: the page stays, the answer kept.
    EXPECT_TRUE(model.isLast());
    EXPECT_TRUE(model.shows());
    EXPECT_EQ(model.answers().heard, Answers::Heard::Search);
    // On the page, Skip on the last screen ends the interview, removing the progress and setting
    // doneKey.
    clickButton(question()->skipButton());
    turn();
    EXPECT_TRUE(model.done());
    EXPECT_TRUE(settings.boolean(InterviewModel::doneKey));
    EXPECT_FALSE(settings.contains(InterviewModel::progressKey));
}

TEST_F(InterviewPage, ContinueAndBackOnTheWhyScreen)
{
    moveTo(Screen::why());
    auto* why = qobject_cast<WhyScreen*>(page->currentScreen());
    ASSERT_NE(why, nullptr);
    // Marked rather than compared by address: a new screen may be made where the old one was.
    why->setProperty("leftBehind", true);
    const int at = model.index();
    clickButton(why->bar()->continueButton());
    turn();
    EXPECT_EQ(model.index(), at + 1);
    EXPECT_EQ(model.screen(), Screen::ask(QuestionID::Need));
    clickButton(question()->backButton());
    turn();
    EXPECT_EQ(model.screen(), Screen::why());
    // Coming back makes a new why screen, which plays from the start.
    ASSERT_NE(qobject_cast<WhyScreen*>(page->currentScreen()), nullptr);
    EXPECT_FALSE(page->currentScreen()->property("leftBehind").toBool());
}

TEST_F(InterviewPage, NeedMovesOnOnlyWithContinue)
{
    moveTo(Screen::ask(QuestionID::Need));
    const int at = model.index();
    // Need is multi-choice, so picks only toggle and no advance is scheduled, even after a full
    // second.
    pickRow(2);
    pickRow(4);
    time.advance(1000);
    settleAll();
    EXPECT_EQ(model.index(), at);
    EXPECT_EQ(model.answers().picks(QuestionID::Need), (QList<int> { 2, 4 }));
    EXPECT_TRUE(question()->continueButton()->isEnabled());
    clickButton(question()->continueButton());
    turn();
    EXPECT_EQ(model.index(), at + 1);
}

TEST_F(InterviewPage, DoneOnTheLastScreenEndsTheInterview)
{
    moveTo(Screen::ask(QuestionID::Heard));
    // The Done button is visible only on the last screen.
    ASSERT_TRUE(question()->doneButton()->isVisibleTo(question()));
    clickButton(question()->doneButton());
    EXPECT_TRUE(model.done());
}

// --- Late steps ---

TEST_F(InterviewPage, AnAdvanceOfAPageThatIsGoneActsOnTheModelAlone)
{
    pickRow(3);
    // The queued advance outlives the page and still moves the model, from index 0 to Length at 1
    // (Home has no Now screen).
    page.reset();
    time.advance(InterviewView::advanceDelay);
    EXPECT_EQ(model.index(), 1);
    EXPECT_EQ(model.screen(), Screen::ask(QuestionID::Length));
}

TEST_F(InterviewPage, AnAdvanceOfAModelThatIsGoneDoesNothing)
{
    auto gone = std::make_unique<InterviewModel>(settings);
    auto other = std::make_unique<InterviewView>(*gone);
    show(other.get(), panelWidth);
    auto* screen = qobject_cast<QuestionScreen*>(other->currentScreen());
    ASSERT_NE(screen, nullptr);
    click(screen->rows()[0], QPoint(40, 10));
    other.reset();
    gone.reset();
    // One advance is still queued for a model that no longer exists. The test passes if running it
    // changes and crashes nothing.
    EXPECT_GE(time.pendingSteps(), 1);
    time.advance(2000);
    settleAll();
}

// A server became known between the pick and its advance: the ended interview stays as it ended
// and its progress is not written back.
TEST_F(InterviewPage, AnAdvanceAfterTheInterviewEndedDoesNothing)
{
    pickRow(0);
    // The progress is removed here, and the later advance must neither move the index nor write
    // the progress back.
    model.serverExists();
    ASSERT_FALSE(settings.contains(InterviewModel::progressKey));
    time.advance(InterviewView::advanceDelay);
    settleAll();
    EXPECT_EQ(model.index(), 0);
    EXPECT_FALSE(settings.contains(InterviewModel::progressKey));
}

// --- The progress bars ---

TEST_F(InterviewPage, ProgressOnAFreshStart)
{
    // A fresh start shows seven bars. The first is wide and in the accent colour, and the rest are
    // narrow in primary faded to 0.14.
    const QList<ProgressSegments::Drawn> bars = page->progress()->drawn();
    ASSERT_EQ(bars.size(), 7);
    EXPECT_DOUBLE_EQ(bars[0].rect.width(), ProgressSegments::wide);
    EXPECT_COLOUR(bars[0].colour, Theme::accent(page->progress()));
    for (int i = 1; i < 7; ++i) {
        EXPECT_DOUBLE_EQ(bars[i].rect.width(), ProgressSegments::narrow);
        EXPECT_COLOUR(bars[i].colour, Theme::faded(Theme::primary(page->progress()), 0.14));
    }
    // Lined up at the trailing edge, 4 apart.
    EXPECT_DOUBLE_EQ(bars.last().rect.right(), page->progress()->width());
    // The bars end at the widget's right edge, with a gap between neighbours.
    EXPECT_DOUBLE_EQ(bars[1].rect.left() - bars[0].rect.right(), ProgressSegments::gap);
    EXPECT_DOUBLE_EQ(bars[0].rect.height(), ProgressSegments::height);
}

TEST_F(InterviewPage, ChoosingChinaAddsABarThatScalesInAtTheEnd)
{
    // ScopedMotion turns animation on for this scope. Without it screens and bars change at once,
    // as WithMotionReducedScreensChangeAtOnce shows.
    ScopedMotion motion;
    model.pick(0);
    settleAll();
    QList<ProgressSegments::Drawn> bars = page->progress()->drawn();
    ASSERT_EQ(bars.size(), 8);
    // The eighth bar starts invisible. After 120 ms it is partly shown, narrower than normal and
    // still anchored to the right edge, and by 620 ms it is full.
    EXPECT_LT(bars.last().opacity, 0.01);
    time.advance(120);
    bars = page->progress()->drawn();
    EXPECT_GT(bars.last().opacity, 0.1);
    EXPECT_LT(bars.last().rect.width(), ProgressSegments::narrow);
    EXPECT_DOUBLE_EQ(bars.last().rect.right(), page->progress()->width());
    time.advance(500);
    bars = page->progress()->drawn();
    EXPECT_DOUBLE_EQ(bars.last().opacity, 1);
    EXPECT_DOUBLE_EQ(bars.last().rect.width(), ProgressSegments::narrow);
    // Home again: the bar leaves and is gone once it has.
    model.pick(3);
    settleAll();
    time.advance(600);
    settleAll();
    EXPECT_EQ(page->progress()->drawn().size(), 7);
}

TEST_F(InterviewPage, TheWhyScreenHasNoCurrentBar)
{
    moveTo(Screen::why());
    // On the why screen no bar is current. The three done bars are drawn in ink and the rest
    // faded, all narrow.
    const InterviewModel::Steps steps = page->progress()->steps();
    EXPECT_FALSE(steps.current.has_value());
    const QList<ProgressSegments::Drawn> bars = page->progress()->drawn();
    ASSERT_EQ(bars.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_DOUBLE_EQ(bars[i].rect.width(), ProgressSegments::narrow) << i;
        const QColor expected = i < steps.done ? InterviewStyle::ink(page->progress())
                                               : Theme::faded(Theme::primary(page->progress()), 0.14);
        EXPECT_COLOUR(bars[i].colour, expected);
    }
    EXPECT_EQ(steps.done, 3);
}

struct KindCase
{
    const char* name;
    InterviewModel::Steps steps;
    QList<Kind> kinds;
};

// Checks ProgressSegments::kind alone, with no page. Bars before `done` are Done, the bar at
// `current` is Current, and the rest are Ahead.
class ProgressKinds : public testing::TestWithParam<KindCase>
{
};

TEST_P(ProgressKinds, EachBarStandsForItsQuestion)
{
    const KindCase& c = GetParam();
    QList<Kind> kinds;
    for (int i = 0; i < c.steps.count; ++i) {
        kinds << ProgressSegments::kind(c.steps, i);
    }
    EXPECT_EQ(kinds, c.kinds);
}

// "between" has no current step, so the bar after the done ones is Ahead rather than Current.
INSTANTIATE_TEST_SUITE_P(Steps, ProgressKinds,
    testing::Values(KindCase { "first", { 3, 0, 0 }, { Kind::Current, Kind::Ahead, Kind::Ahead } },
        KindCase { "middle", { 3, 1, 1 }, { Kind::Done, Kind::Current, Kind::Ahead } },
        KindCase { "between", { 3, 2, std::nullopt }, { Kind::Done, Kind::Done, Kind::Ahead } },
        KindCase { "last", { 3, 2, 2 }, { Kind::Done, Kind::Done, Kind::Current } }),
    [](const auto& info) { return std::string(info.param.name); });

// --- The chip line ---

TEST_F(InterviewPage, NoChipsLeaveAnEmptyLineOfItsHeight)
{
    // With no chips the line still takes its full height, so the layout below it does not move.
    EXPECT_TRUE(page->chipLine()->chips().isEmpty());
    EXPECT_EQ(page->chipLine()->height(), ChipLine::lineHeight);
    EXPECT_TRUE(page->chipLine()->drawn().isEmpty());
}

TEST_F(InterviewPage, ChipsFollowTheAnswersBeforeThePosition)
{
    model.pick(0);
    settleAll();
    // The answer of the current screen is not yet a chip.
    EXPECT_TRUE(page->chipLine()->chips().isEmpty());
    model.next();
    settleAll();
    const QList<ChipLine::Drawn> chips = page->chipLine()->drawn();
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips[0].id, QStringLiteral("place:0"));
    EXPECT_EQ(chips[0].text, QStringLiteral("China"));
    EXPECT_DOUBLE_EQ(chips[0].rect.left(), 0);
    // A chip's width is its estimate from the text, and the first chip starts at the leading edge.
    EXPECT_DOUBLE_EQ(chips[0].rect.width(), ChipLine::estimate(QStringLiteral("China")));
    EXPECT_DOUBLE_EQ(page->chipLine()->leadingOpacity(), 1);
}

TEST(ChipLineAlone, ManyChipsKeepTheNewestInViewAndFadeTheOldest)
{
    ChipLine line;
    // Six long chips at 288 px are more than fits, so the row overflows.
    show(&line, 288);
    QList<Interview::Chip> chips;
    for (int i = 0; i < 6; ++i) {
        chips.append({ QStringLiteral("need:%1").arg(i), QStringLiteral("A rather long chip %1").arg(i) });
    }
    line.setChips(chips);
    settle();
    const int over = ChipLine::overflow(chips, line.width());
    ASSERT_GT(over, 0);
    const QList<ChipLine::Drawn> drawn = line.drawn();
    ASSERT_EQ(drawn.size(), 6);
    // One line, in order, the last one ending at the trailing edge.
    for (int i = 1; i < drawn.size(); ++i) {
        EXPECT_DOUBLE_EQ(drawn[i].rect.top(), drawn[0].rect.top());
        EXPECT_DOUBLE_EQ(drawn[i].rect.left(), drawn[i - 1].rect.right() + ChipLine::spacing);
    }
    EXPECT_NEAR(drawn.last().rect.right(), line.width(), 0.001);
    // The whole row is shifted left by the overflow, so the first chip starts before the edge and
    // the last ends at the trailing edge.
    EXPECT_DOUBLE_EQ(drawn[0].rect.left(), -over);
    // A leading opacity of 0 is the fade applied to the clipped first chip.
    EXPECT_DOUBLE_EQ(line.leadingOpacity(), 0);
    // The leading edge is faded, the trailing chip is not.
    const QImage picture = grab(&line);
    const int middle = ChipLine::lineHeight / 2;
    // The strongest ink in a column is its darkest pixel, measured as 255 minus the grey level.
    // The faded left edge must score lower than a column near the right.
    auto ink = [&](int x) {
        int strongest = 0;
        for (int y = 0; y < picture.height(); ++y) {
            strongest = std::max(strongest, 255 - qGray(picture.pixel(x, y)));
        }
        return strongest;
    };
    EXPECT_LT(ink(0), ink(line.width() - 3)) << middle;
    savePicture(&line, QStringLiteral("interview-chips-overflowing"));
}

TEST(ChipLineAlone, WidthsFollowTheText)
{
    const QList<Interview::Chip> chips { { QStringLiteral("a:0"), QStringLiteral("China") },
        { QStringLiteral("b:1"), QStringLiteral("Visiting") } };
    // Two chips cost their two estimates plus 5 between them, and an empty list costs 0. At 1000
    // px nothing overflows.
    EXPECT_EQ(ChipLine::total(chips),
        ChipLine::estimate(QStringLiteral("China")) + ChipLine::estimate(QStringLiteral("Visiting")) + 5);
    EXPECT_EQ(ChipLine::total({}), 0);
    EXPECT_EQ(ChipLine::overflow(chips, 1000), 0);
    const QFontMetricsF metrics(ChipLine::font());
    // The estimate is the rounded-up text advance in the chip font plus 16.
    EXPECT_EQ(ChipLine::estimate(QStringLiteral("China")),
        static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("China")))) + 16);
}

TEST_F(InterviewPage, ANewChipRisesIntoPlace)
{
    ScopedMotion motion;
    model.pick(0);
    model.next();
    settleAll();
    QList<ChipLine::Drawn> chips = page->chipLine()->drawn();
    ASSERT_EQ(chips.size(), 1);
    // The new chip fades in from invisible. Sixty milliseconds later it is partly opaque and still
    // rising.
    EXPECT_LT(chips[0].opacity, 0.01);
    time.advance(60);
    chips = page->chipLine()->drawn();
    EXPECT_GT(chips[0].opacity, 0);
    EXPECT_LT(chips[0].opacity, 1);
    // The chip grows from 0.85 to full scale as its opacity rises, so dividing its height by that
    // factor gives the unscaled height and hence the top it will rest at. At opacity 0.5 the
    // factor is 0.925.
    const qreal restingTop = (ChipLine::lineHeight - chips[0].rect.height() / (0.85 + 0.15 * chips[0].opacity)) / 2;
    EXPECT_GT(chips[0].rect.top(), restingTop);
    time.advance(500);
    chips = page->chipLine()->drawn();
    EXPECT_DOUBLE_EQ(chips[0].opacity, 1);
    EXPECT_DOUBLE_EQ(chips[0].rect.left(), 0);
}

// --- Screens and their transitions ---

TEST_F(InterviewPage, AMoveForwardSlidesTheNewScreenInFromTheRight)
{
    ScopedMotion motion;
    // The move is animated, so the old screen stays as leaving while the new one slides in from
    // the travel offset at zero opacity.
    QWidget* before = page->currentScreen();
    model.next();
    settleAll();
    QWidget* after = page->currentScreen();
    ASSERT_NE(after, before);
    ASSERT_EQ(page->stage()->leaving(), QList<QWidget*> { before });
    EXPECT_DOUBLE_EQ(page->stage()->offset(after), ScreenStage::travel);
    EXPECT_DOUBLE_EQ(page->stage()->opacity(after), 0);
    // At 100 ms both screens are mid-slide: the new one between travel and 0, the old one moving
    // left and fading.
    time.advance(100);
    EXPECT_GT(page->stage()->offset(after), 0);
    EXPECT_LT(page->stage()->offset(after), ScreenStage::travel);
    EXPECT_LT(page->stage()->offset(before), 0);
    EXPECT_GT(page->stage()->opacity(after), 0);
    EXPECT_LT(page->stage()->opacity(before), 1);
    // The leaving screen takes no clicks.
    EXPECT_FALSE(before->isEnabled());
    // After 500 ms the leaving screen is gone and the new one rests at the origin with its fade
    // effect removed.
    time.advance(400);
    settleAll();
    EXPECT_TRUE(page->stage()->leaving().isEmpty());
    EXPECT_EQ(after->pos(), QPoint(0, 0));
    EXPECT_EQ(after->graphicsEffect(), nullptr);
}

TEST_F(InterviewPage, AMoveBackSlidesTheOtherWay)
{
    // The first move runs without motion. Only the Back move that follows is animated.
    model.next();
    settleAll();
    ScopedMotion motion;
    QWidget* before = page->currentScreen();
    clickButton(question()->backButton());
    turn();
    QWidget* after = page->currentScreen();
    ASSERT_NE(after, before);
    // Going back, the new screen enters from the left at minus the travel offset, and the old one
    // moves right.
    EXPECT_DOUBLE_EQ(page->stage()->offset(after), -ScreenStage::travel);
    time.advance(240);
    EXPECT_GT(page->stage()->offset(before), 0);
}

TEST_F(InterviewPage, WithMotionReducedScreensChangeAtOnce)
{
    // Outside ScopedMotion the screen is replaced at once, with no leaving screen.
    QWidget* before = page->currentScreen();
    model.next();
    settleAll();
    EXPECT_NE(page->currentScreen(), before);
    EXPECT_TRUE(page->stage()->leaving().isEmpty());
    EXPECT_EQ(page->currentScreen()->pos(), QPoint(0, 0));
}

// The screen area keeps the tallest screen's height from the first question to the last, so
// the panel does not jump.
TEST_F(InterviewPage, TheScreenAreaKeepsOneHeight)
{
    model.pick(0);
    // Place is picked as China so the longer list, with the Now screen, is walked.
    model.pick(0);
    settleAll();
    const int stageHeight = page->stage()->height();
    const int pageHeight = page->heightForWidth(panelWidth);
    ASSERT_GT(stageHeight, 0);
    QSet<QString> seen;
    // The loop walks every screen to the last one. Each time it checks that the stage and page
    // heights stay at their first values and that the current screen fits the stage.
    for (;;) {
        settleAll();
        QWidget* screen = page->currentScreen();
        ASSERT_NE(screen, nullptr);
        seen << screen->objectName();
        EXPECT_EQ(page->stage()->height(), stageHeight) << screen->objectName().toStdString();
        EXPECT_EQ(page->heightForWidth(panelWidth), pageHeight);
        // Every screen fits the area it is given.
        EXPECT_LE(screen->heightForWidth(page->stage()->width()), stageHeight) << screen->objectName().toStdString();
        if (model.isLast()) {
            break;
        }
        if (model.screen() == Screen::ask(QuestionID::Now)) {
            // Visiting on the Now screen makes the there screen part of the walk.
            model.pick(1); // visiting: the already-there screen joins
        }
        model.next();
    }
    EXPECT_TRUE(seen.contains(QStringLiteral("interview.why")));
    EXPECT_TRUE(seen.contains(QStringLiteral("interview.there")));
    EXPECT_TRUE(seen.contains(QStringLiteral("interview.question.need")));
}

// The ghosts are laid out but never drawn, clicked or focused, and their screens stand still.
TEST_F(InterviewPage, TheGhostsAreInvisibleAndStill)
{
    SizingGhosts* ghosts = page->stage()->ghosts();
    EXPECT_EQ(ghosts->ghosts().size(), 8 + 1 + 3);
    EXPECT_TRUE(InterviewStyle::isStill(ghosts->ghosts().first()));
    EXPECT_FALSE(ghosts->isEnabled());
    EXPECT_TRUE(ghosts->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The stage takes its height from the ghosts, which lay out every screen kind so the tallest
    // one sets the area.
    EXPECT_EQ(page->stage()->height(), ghosts->heightForWidth(page->stage()->width()));
    // Between the first screen's last answer and its bar, where the tallest ghost has rows of
    // its own, nothing is drawn.
    QuestionScreen* place = question();
    ASSERT_NE(place, nullptr);
    // The band starts 4 px below the last answer row and ends 4 px above the bar. A taller ghost
    // has rows in this band, so any pixel there would show a ghost being drawn.
    const int from = place->rows().last()->geometry().bottom() + 4;
    const int to = place->findChild<QWidget*>(QStringLiteral("question.bar"))->geometry().top() - 4;
    ASSERT_GT(to, from + 20);
    const QImage picture = grab(page.get());
    const QColor window = page->palette().color(QPalette::Window);
    const QPoint origin = place->mapTo(page.get(), QPoint(0, 0));
    int marked = 0;
    for (int y = from; y < to; ++y) {
        for (int x = 0; x < place->width(); ++x) {
            // The tolerance is zero, so any pixel that differs from the window colour counts as
            // marked.
            marked += near(picture.pixelColor(origin.x() + x, origin.y() + y), window, 0) ? 0 : 1;
        }
    }
    EXPECT_EQ(marked, 0);
}

// --- Persistence ---

TEST_F(InterviewPage, AReopenedPanelShowsTheInterviewWhereItWasLeft)
{
    // China, then row 2 on the Now screen, which is living there. The second advance leaves the
    // interview at index 2.
    pickRow(0);
    time.advance(InterviewView::advanceDelay);
    settleAll();
    pickRow(2);
    time.advance(InterviewView::advanceDelay);
    settleAll();
    page.reset();
    InterviewModel relaunched(settings);
    InterviewView again(relaunched);
    show(&again, panelWidth);
    EXPECT_EQ(relaunched.index(), 2);
    EXPECT_EQ(again.shownIndex(), 2);
    // China, then living there: the already-there screen comes next.
    EXPECT_EQ(again.currentScreen()->objectName(), QStringLiteral("interview.there"));
    // Both answers before index 2 show as chips in the reopened panel.
    EXPECT_EQ(again.chipLine()->chips().size(), 2);
}
