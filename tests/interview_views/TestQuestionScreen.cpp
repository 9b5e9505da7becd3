/*
 * Checks QuestionScreen, which shows one interview question: a title, a subtitle with a
 * highlighted phrase, one OptionRow per option, and a bar of Back, Continue, Skip and Done
 * buttons. On its own, a screen reports clicks through its Actions callbacks, which Calls records
 * as strings. Wired to a real InterviewModel as the page wires it, clicks change the answers, and
 * the model's changed signal pushes picks and last-ness back through setPicks and setLast.
 * Parameterised suites cover the bar's rules for each kind of question and how the subtitle is
 * split into runs. The last tests save whole panel pages as pictures for review.
 */
#include "fakes/ManualClock.h"
#include "fakes/StandInServices.h"
#include "fakes/TunnelGraph.h"
#include "interview/Interview.h"
#include "interview/InterviewModel.h"
#include "interview/views/BarButton.h"
#include "interview/views/InterviewStyle.h"
#include "interview/views/OptionRow.h"
#include "interview/views/QuestionScreen.h"
#include "platform/Settings.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "tunnel/HelperPaths.h"
#include "tunnel/TunnelModel.h"
#include "ui/PlainLabel.h"
#include "ui/Theme.h"

#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace WidgetHarness;
using TextRun = StyledRunsLabel::Run;

namespace {

// The width a screen gets in the panel: 320 less the page's 16 on each side.
constexpr int screenWidth = 288;

// Builds the question from empty answers; fixture tests build it from the model's answers instead.
Interview::Question question(QuestionID id)
{
    return Interview::question(id, Answers());
}

// What a click reached, recorded in order.
struct Calls
{
    // Entries like "pick 2" or "next", so a test compares the whole sequence of clicks at once.
    QStringList log;

    QuestionScreen::Actions actions()
    {
        // The six callbacks in the order Actions takes them: pick, toggle, next, back, skip,
        // finish. Only pick and toggle receive a row index.
        return { [this](int i) { log << QStringLiteral("pick %1").arg(i); },
            [this](int i) { log << QStringLiteral("toggle %1").arg(i); }, [this] { log << QStringLiteral("next"); },
            [this] { log << QStringLiteral("back"); }, [this] { log << QStringLiteral("skip"); },
            [this] { log << QStringLiteral("finish"); } };
    }
};

bool shown(QWidget* button, QWidget* screen)
{
    // isVisibleTo the screen asks whether the screen itself hides the button, independent of
    // whether a window is up.
    return button->isVisibleTo(screen);
}

} // namespace

// --- The bar's rules ---

struct BarCase
{
    // Used as the test name suffix.
    const char* name;
    QuestionID id;
    // Row indices already picked for the question.
    QList<int> picks;
    // Whether there is a screen to go back to.
    bool canGoBack;
    // Whether this is the interview's last screen.
    bool last;
    // What the bar shows.
    bool back;
    // continueEnabled is checked only when Continue shows.
    bool continues;
    bool continueEnabled;
    bool skip;
    bool done;
};

// An empty fixture that only carries BarCase parameters.
class QuestionBar : public ::testing::TestWithParam<BarCase>
{
};

TEST_P(QuestionBar, ShowsItsButtons)
{
    const BarCase& c = GetParam();
    Calls calls;
    QuestionScreen screen(question(c.id), c.picks, c.canGoBack, c.last, calls.actions());
    show(&screen, screenWidth);
    EXPECT_EQ(shown(screen.backButton(), &screen), c.back);
    // Back must be enabled exactly when it shows.
    EXPECT_EQ(screen.backButton()->isEnabled(), c.back);
    EXPECT_EQ(shown(screen.continueButton(), &screen), c.continues);
    if (c.continues) {
        EXPECT_EQ(screen.continueButton()->isEnabled(), c.continueEnabled);
    }
    EXPECT_EQ(shown(screen.skipButton(), &screen), c.skip);
    EXPECT_EQ(shown(screen.doneButton(), &screen), c.done);
    // Back holds its place whether it shows or not; the bar is never lower than 28.
    EXPECT_GT(screen.backButton()->width(), 0);
    EXPECT_GE(screen.findChild<QWidget*>(QStringLiteral("question.bar"))->height(), 28);
    // One row per option of the question.
    EXPECT_EQ(screen.rows().size(), question(c.id).options.size());
}

// Place is a first screen with no bar buttons at all. Tried takes one answer and never shows
// Continue. Need takes several, and its Continue is enabled only once something is picked. Heard
// may be skipped, and as the last screen it adds Done beside Skip, whether or not it is answered.
// A last Need shows Done and no Continue.
INSTANTIATE_TEST_SUITE_P(Questions, QuestionBar,
    ::testing::Values(
        // name, id, picks, canGoBack, last | back, continue, enabled, skip, done
        BarCase { "FirstScreen", QuestionID::Place, {}, false, false, false, false, false, false, false },
        BarCase { "SingleAnswer", QuestionID::Tried, { 1 }, true, false, true, false, false, false, false },
        BarCase { "SeveralWithoutPicks", QuestionID::Need, {}, true, false, true, true, false, false, false },
        BarCase { "SeveralWithPicks", QuestionID::Need, { 0, 2 }, true, false, true, true, true, false, false },
        BarCase { "SkippableNotLast", QuestionID::Heard, {}, true, false, true, false, false, true, false },
        BarCase { "LastScreen", QuestionID::Heard, {}, true, true, true, false, false, true, true },
        BarCase { "LastScreenAnswered", QuestionID::Heard, { 2 }, true, true, true, false, false, true, true },
        // Were the last screen one of several answers, Done would stand in for Continue.
        BarCase { "LastScreenOfSeveral", QuestionID::Need, {}, true, true, true, false, false, false, true }),
    [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

// A row click becomes toggle on a several-answers question and pick on a single-answer one,
// carrying the row's index.
TEST(QuestionScreen, ButtonsCallTheirActions)
{
    Calls calls;
    QuestionScreen need(question(QuestionID::Need), { 1 }, true, false, calls.actions());
    show(&need, screenWidth);
    // Pick 1 makes Continue enabled, so its click goes through.
    click(need.continueButton(), QPoint(5, 5));
    click(need.backButton(), QPoint(5, 5));
    click(need.rows()[3], QPoint(40, 10));
    EXPECT_EQ(calls.log, (QStringList { "next", "back", "toggle 3" }));

    calls.log.clear();
    QuestionScreen tried(question(QuestionID::Tried), {}, true, false, calls.actions());
    show(&tried, screenWidth);
    click(tried.rows()[2], QPoint(40, 10));
    EXPECT_EQ(calls.log, (QStringList { "pick 2" }));

    // On the last screen Skip leaves the question unanswered and ends the interview.
    calls.log.clear();
    QuestionScreen heard(question(QuestionID::Heard), {}, true, true, calls.actions());
    show(&heard, screenWidth);
    click(heard.skipButton(), QPoint(5, 5));
    click(heard.doneButton(), QPoint(5, 5));
    // Skip logs skip and then finish, and Done logs finish alone, giving three entries.
    EXPECT_EQ(calls.log, (QStringList { "skip", "finish", "finish" }));
}

// Two Heard screens differ only in canGoBack, so any layout difference would come from the hidden
// Back.
TEST(QuestionScreen, HiddenBackDoesNothingAndKeepsTheLayout)
{
    Calls calls;
    QuestionScreen first(question(QuestionID::Heard), {}, false, false, calls.actions());
    QuestionScreen later(question(QuestionID::Heard), {}, true, false, calls.actions());
    show(&first, screenWidth);
    show(&later, screenWidth);
    const QRect backPlace = first.backButton()->geometry();
    click(first.backButton(), QPoint(5, 5));
    QWidget* bar = first.findChild<QWidget*>(QStringLiteral("question.bar"));
    // Neither a click on the hidden button nor one on the bar where it sits reaches any action.
    click(bar, backPlace.center());
    EXPECT_TRUE(calls.log.isEmpty());
    EXPECT_EQ(first.skipButton()->geometry(), later.skipButton()->geometry());
    EXPECT_EQ(first.height(), later.height());
    // And shown later, it works.
    first.setCanGoBack(true);
    click(first.backButton(), QPoint(5, 5));
    EXPECT_EQ(calls.log, (QStringList { "back" }));
}

TEST(QuestionScreen, PicksMarkTheirRowsOnlyAndChangeInPlace)
{
    Calls calls;
    // Picks 0 and 4 of Need's six options: only those rows start selected, and every row is multi.
    QuestionScreen screen(question(QuestionID::Need), { 0, 4 }, true, false, calls.actions());
    show(&screen, screenWidth);
    QList<bool> marked;
    for (OptionRow* row : screen.rows()) {
        marked << row->isSelected();
        EXPECT_TRUE(row->isMulti());
    }
    EXPECT_EQ(marked, (QList<bool> { true, false, false, false, true, false }));
    OptionRow* first = screen.rows()[0];
    // The out-of-range indices 9 and -1 select no row, and the same row objects are kept and
    // updated.
    screen.setPicks({ 9, -1 });
    EXPECT_EQ(screen.rows()[0], first); // the same rows, updated
    for (OptionRow* row : screen.rows()) {
        EXPECT_FALSE(row->isSelected());
    }
}

TEST(QuestionScreen, RowsComeInOneAfterAnother)
{
    ManualTimeSource time;
    ScopedMotion motion;
    Calls calls;
    QuestionScreen screen(question(QuestionID::Need), {}, true, false, calls.actions());
    show(&screen, screenWidth);
    // Row i starts 0.08 + 0.055 × i seconds after the screen shows.
    time.advance(80 + 55 * 2 + 10);
    EXPECT_GT(screen.rows()[0]->appearance(), 0);
    EXPECT_GT(screen.rows()[2]->appearance(), 0);
    EXPECT_EQ(screen.rows()[3]->appearance(), 0);
    time.advance(55);
    EXPECT_GT(screen.rows()[3]->appearance(), 0);
    // By 1255 ms the sixth row, started at 355, has finished its entrance.
    time.advance(1000);
    EXPECT_EQ(screen.rows()[5]->appearance(), 1);
}

TEST(QuestionScreen, TitleAndSubtitleWrap)
{
    Calls calls;
    // A longer title and subtitle than the stock Place question, compared with an unchanged screen
    // at the same width.
    Interview::Question wordy = question(QuestionID::Place);
    wordy.title = QStringLiteral("Where in the whole wide world will you be using this little program most of all?");
    wordy.subtitle = wordy.subtitle + QStringLiteral(" And it keeps working when you move from one place to another.");
    QuestionScreen screen(wordy, {}, false, false, calls.actions());
    QuestionScreen plain(question(QuestionID::Place), {}, false, false, calls.actions());
    show(&screen, screenWidth);
    show(&plain, screenWidth);
    auto* title = screen.findChild<PlainLabel*>(QStringLiteral("question.title"));
    auto* subtitle = screen.findChild<StyledRunsLabel*>(QStringLiteral("question.subtitle"));
    EXPECT_EQ(title->font().pixelSize(), 18);
    EXPECT_EQ(title->font().weight(), QFont::Bold);
    EXPECT_GE(title->shownLines().size(), 2);
    EXPECT_EQ(title->shownLines().join(QLatin1Char(' ')), wordy.title);
    // At 288 wide the lengthened subtitle takes at least three lines, and the screen grows taller
    // than the plain one.
    EXPECT_GE(subtitle->lineCount(), 3);
    EXPECT_GT(screen.height(), plain.height());
}

// --- The subtitle ---

struct SubtitleCase
{
    const char* name;
    const char* subtitle;
    // The phrase to pick out; absent means there is none.
    std::optional<const char*> highlight;
    // The expected runs, each its text and whether it is highlighted.
    QList<TextRun> runs;
};

class QuestionSubtitle : public ::testing::TestWithParam<SubtitleCase>
{
};

// The first exact occurrence of the highlight is picked out.
TEST_P(QuestionSubtitle, Runs)
{
    // Tried's question supplies the rest; only the subtitle and highlight are replaced.
    Interview::Question q = question(QuestionID::Tried);
    q.subtitle = QString::fromUtf8(GetParam().subtitle);
    q.highlight = GetParam().highlight ? std::optional(QString::fromUtf8(*GetParam().highlight)) : std::nullopt;
    // subtitle() is static, so the runs are checked without building a screen.
    EXPECT_EQ(QuestionScreen::subtitle(q), GetParam().runs);
}

// The search is case-sensitive, so "Fail" in "We fail." is not found. An empty highlight leaves
// the whole text as one plain run. A later repeat of the phrase stays plain, and a match at either
// end makes no empty run.
INSTANTIATE_TEST_SUITE_P(Subtitles, QuestionSubtitle,
    ::testing::Values(SubtitleCase { "None", "So we know.", std::nullopt, { { "So we know.", false } } },
        SubtitleCase { "Middle", "a fail b fail", "fail", { { "a ", false }, { "fail", true }, { " b fail", false } } },
        SubtitleCase { "AtTheStart", "fail now", "fail", { { "fail", true }, { " now", false } } },
        SubtitleCase { "AtTheEnd", "we fail", "fail", { { "we ", false }, { "fail", true } } },
        SubtitleCase { "NotFound", "We fail.", "Fail", { { "We fail.", false } } },
        SubtitleCase { "Empty", "We fail.", "", { { "We fail.", false } } }),
    [](const ::testing::TestParamInfo<SubtitleCase>& info) { return std::string(info.param.name); });

TEST(QuestionScreen, FirstQuestionHighlightsItsPhraseInTeal)
{
    // Place's stock subtitle has its phrase in the middle: three runs, and the second is
    // highlighted.
    const QList<TextRun> runs = QuestionScreen::subtitle(question(QuestionID::Place));
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[1], (TextRun { QStringLiteral("where most VPNs fail"), true }));
    Calls calls;
    QuestionScreen screen(question(QuestionID::Place), {}, false, false, calls.actions());
    show(&screen, screenWidth);
    auto* subtitle = screen.findChild<StyledRunsLabel*>(QStringLiteral("question.subtitle"));
    EXPECT_EQ(subtitle->font().pixelSize(), 12);
    // Some of the subtitle's pixels are teal (the phrase), none of the title's.
    const QImage image = grab(subtitle);
    const QColor teal = InterviewStyle::teal(subtitle);
    int tealPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            tealPixels += near(image.pixelColor(x, y), teal, 8) ? 1 : 0;
        }
    }
    EXPECT_GT(tealPixels, 20);
}

// --- Wired to the interview as the page wires it ---

class QuestionScreenOnTheModel : public ::testing::Test
{
protected:
    // The same six callbacks as Calls, now calling the model, so a click changes the answers.
    QuestionScreen::Actions actions()
    {
        return { [this](int i) { model.pick(i); }, [this](int i) { model.toggle(i); }, [this] { model.next(); },
            [this] { model.back(); }, [this] { model.skip(); }, [this] { model.finish(); } };
    }

    // The screen of the model's current question, kept up to date as the page keeps it.
    std::unique_ptr<QuestionScreen> screenNow()
    {
        // Built from the model's current question with its answers and picks. Back is allowed past
        // the first index, and the screen learns whether it is last.
        const QuestionID id = model.screen().question;
        auto screen = std::make_unique<QuestionScreen>(Interview::question(id, model.answers()),
            model.answers().picks(id), model.index() > 0, model.isLast(), actions());
        // The screen is the connection's context, so the connection ends with the screen. Each
        // model change refreshes the picks and last-ness the way the page keeps a shown screen
        // current.
        QObject::connect(&model, &InterviewModel::changed, screen.get(), [this, s = screen.get(), id] {
            s->setPicks(model.answers().picks(id));
            s->setLast(model.isLast());
        });
        show(screen.get(), screenWidth);
        return screen;
    }

    // C++ initialises members in declaration order, and this order follows their needs: dir before
    // settings and standIns, those with clock and graph before tunnel, and tunnel before model.
    QTemporaryDir dir;
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    StandInServices standIns { dir.path() };
    ManualClock clock;
    TunnelGraph graph;
    TunnelModel tunnel { graph.services(settings, clock,
        HelperPaths(dir.filePath(QStringLiteral("helper")), dir.filePath(QStringLiteral("state"))),
        standIns.services()) };
    // The interview under test is the one the tunnel model holds, reached by reference.
    InterviewModel& model = tunnel.interview();
};

TEST_F(QuestionScreenOnTheModel, PicksAndTogglesReachTheModel)
{
    auto place = screenNow();
    click(place->rows()[0], QPoint(40, 10));
    EXPECT_EQ(model.answers().place, Answers::Place::China);
    EXPECT_TRUE(place->rows()[0]->isSelected());
    click(place->rows()[3], QPoint(40, 10));
    // Picking row 3 replaces the China pick, and the changed signal moves the selection from row 0
    // to row 3.
    EXPECT_EQ(model.answers().place, Answers::Place::Home);
    EXPECT_FALSE(place->rows()[0]->isSelected());
    EXPECT_TRUE(place->rows()[3]->isSelected());

    // On to the question of several answers.
    while (model.screen() != Screen::ask(QuestionID::Need)) {
        model.next();
    }
    auto need = screenNow();
    // Continue stays disabled while Need has no pick.
    EXPECT_FALSE(need->continueButton()->isEnabled());
    click(need->rows()[2], QPoint(40, 10));
    click(need->rows()[5], QPoint(40, 10));
    EXPECT_EQ(model.answers().picks(QuestionID::Need), (QList<int> { 2, 5 }));
    EXPECT_TRUE(need->continueButton()->isEnabled());
    click(need->rows()[2], QPoint(40, 10));
    // Toggling rows 2 and 5 picks both; toggling 2 again leaves only 5.
    EXPECT_EQ(model.answers().picks(QuestionID::Need), (QList<int> { 5 }));
    const int before = model.index();
    // Continue advances the model by exactly one index.
    click(need->continueButton(), QPoint(5, 5));
    EXPECT_EQ(model.index(), before + 1);
}

// Done on the last screen ends the interview and frees the panel for "Set Up Server".
TEST_F(QuestionScreenOnTheModel, DoneOnTheLastScreenEndsIt)
{
    // Walks to the last screen, checking at every step that the interview still shows.
    while (!model.isLast()) {
        EXPECT_TRUE(model.shows());
        model.next();
    }
    EXPECT_EQ(model.screen(), Screen::ask(QuestionID::Heard));
    EXPECT_TRUE(tunnel.interviewing());
    auto heard = screenNow();
    click(heard->rows()[1], QPoint(40, 10));
    EXPECT_EQ(model.answers().heard, Answers::Heard::Friend);
    // Moving on goes nowhere here...
    model.next();
    EXPECT_TRUE(model.shows());
    // ...Done is the way out.
    ASSERT_TRUE(shown(heard->doneButton(), heard.get()));
    click(heard->doneButton(), QPoint(5, 5));
    EXPECT_TRUE(model.done());
    EXPECT_FALSE(tunnel.interviewing());
    // Finishing stores done in the settings and removes the saved progress.
    EXPECT_TRUE(settings.boolean(InterviewModel::doneKey));
    EXPECT_FALSE(settings.contains(InterviewModel::progressKey));
    // And it stays ended after a new launch.
    InterviewModel relaunched(settings);
    EXPECT_FALSE(relaunched.shows());
}

TEST_F(QuestionScreenOnTheModel, SkipOnTheLastScreenEndsItToo)
{
    while (!model.isLast()) {
        model.next();
    }
    auto heard = screenNow();
    // A pick made before Skip is cleared: heard has no value afterwards.
    click(heard->rows()[0], QPoint(40, 10));
    click(heard->skipButton(), QPoint(5, 5));
    EXPECT_FALSE(model.answers().heard.has_value());
    EXPECT_TRUE(model.done());
    EXPECT_FALSE(tunnel.interviewing());
}

// Done shows on the last question of the list and on no other, however long the list is.
TEST_F(QuestionScreenOnTheModel, DoneShowsOnlyAtTheEnd)
{
    model.pick(0); // China: the longer list
    QStringList withDone;
    // Visits every screen, building a screen only for question screens, and records each one that
    // shows Done.
    for (;;) {
        if (model.screen().isQuestion()) {
            auto screen = screenNow();
            if (shown(screen->doneButton(), screen.get())) {
                withDone << questionName(model.screen().question);
            }
        }
        if (model.isLast()) {
            break;
        }
        model.next();
    }
    EXPECT_EQ(withDone, QStringList { QStringLiteral("heard") });
    // Nine screens in all on the China path, and Done shows on heard alone.
    EXPECT_EQ(model.screens().size(), 9);
}

// --- Pictures for review ---

namespace {

// A question screen as the panel holds it: 320 wide, the page's insets around it.
struct PanelPage
{
    QWidget frame;
    QuestionScreen* screen;

    PanelPage(QuestionID id, const Answers& answers, bool canGoBack, bool last, Theme::Appearance look)
    {
        frame.setPalette(Theme::palette(look));
        // The frame takes the theme's palette and fills its background, so light and dark pictures
        // differ behind the screen as well.
        frame.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&frame);
        // 16 on each side leaves the screen 288 inside the 320 frame; 8 above and 12 below.
        column->setContentsMargins(16, 8, 16, 12);
        screen = new QuestionScreen(
            Interview::question(id, answers), answers.picks(id), canGoBack, last, QuestionScreen::Actions {});
        column->addWidget(screen);
        show(&frame, 320);
    }
};

} // namespace

TEST(QuestionScreenPictures, PanelPages)
{
    // The China answer gives the longer list, chosen adds two needs so Need shows picked rows, and
    // heard answers the last screen.
    Answers china;
    china.place = Answers::Place::China;
    Answers chosen = china;
    chosen.need = { Answers::Need::Work, Answers::Need::Ai };
    Answers heard;
    heard.heard = Answers::Heard::Friend;

    struct Picture
    {
        const char* name;
        QuestionID id;
        Answers answers;
        bool canGoBack;
        bool last;
        Theme::Appearance look;
    };
    const Picture pictures[] = {
        { "question-place-light", QuestionID::Place, china, false, false, Theme::Appearance::Light },
        { "question-place-dark", QuestionID::Place, china, false, false, Theme::Appearance::Dark },
        { "question-need-light", QuestionID::Need, chosen, true, false, Theme::Appearance::Light },
        { "question-need-dark", QuestionID::Need, chosen, true, false, Theme::Appearance::Dark },
        { "question-heard-last-light", QuestionID::Heard, heard, true, true, Theme::Appearance::Light },
    };
    for (const Picture& p : pictures) {
        PanelPage page(p.id, p.answers, p.canGoBack, p.last, p.look);
        // savePicture returns the file's path, printed if the grab fails.
        const QString path = savePicture(&page.frame, QString::fromUtf8(p.name));
        EXPECT_FALSE(grab(&page.frame).isNull()) << path.toStdString();
    }
}

// The rows part-way in, with a ripple spreading from a click on the second: one frame of the
// entrance for review.
TEST(QuestionScreenPictures, EnteringFrame)
{
    ManualTimeSource time;
    ScopedMotion motion;
    PanelPage page(QuestionID::Need, Answers(), true, false, Theme::Appearance::Light);
    // At 260 ms rows 0 to 3 have begun. The click on row 1 then starts its ripple, and at 350 ms
    // row 5, due at 355, has not begun, so row 0 is ahead of it.
    time.advance(260);
    page.screen->rows()[1]->click();
    time.advance(90);
    EXPECT_GT(page.screen->rows()[0]->appearance(), page.screen->rows()[5]->appearance());
    savePicture(&page.frame, QStringLiteral("question-need-entering"));
}
