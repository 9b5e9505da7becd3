// The whole interview inside the real panel page, over real models in test configuration (the
// tunnel model over temporary folders, the builder with its in-memory provider, the interview in
// a temporary settings file), clicked through from the first question to the end on every road
// the answers can take. Each road ends in a panel that offers to set up a server, with the
// answers' traces kept in the settings. Pictures of every screen as the panel shows it.
#include "builder/ServerBuilder.h"
#include "fakes/BuilderRig.h"
#include "fakes/FakeBrowser.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeDialogs.h"
#include "fakes/ManualClock.h"
#include "fakes/TunnelGraph.h"
#include "handoff/MacHandoffFlow.h"
#include "interview/InterviewModel.h"
#include "interview/views/BarButton.h"
#include "interview/views/ContinueBar.h"
#include "interview/views/InterviewView.h"
#include "interview/views/OptionRow.h"
#include "interview/views/QuestionScreen.h"
#include "interview/views/ThereAlreadyScreen.h"
#include "interview/views/WhyScreen.h"
#include "platform/Admin.h"
#include "platform/BuildInfo.h"
#include "platform/LoginItem.h"
#include "platform/Settings.h"
#include "shell/PanelView.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "tunnel/TunnelModel.h"
#include "ui/PanelButton.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace WidgetHarness;
using Page = PanelView::Page;

namespace {

// One road through the interview: the answers to the two questions that shape the list, and how
// the last question is left.
struct Road
{
    const char* name;
    int place;
    // -1: the question is not on this road.
    int now;
    bool skipTheLast;
    QStringList screens;
    bool alreadyThere;
};

void PrintTo(const Road& road, std::ostream* out)
{
    *out << road.name;
}

const QStringList tail { QStringLiteral("tried"), QStringLiteral("why"), QStringLiteral("need"),
    QStringLiteral("matters"), QStringLiteral("devices"), QStringLiteral("heard") };

QStringList road(QStringList head)
{
    return head + tail;
}

} // namespace

class WholeInterview : public testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(helperDir + QStringLiteral("/state"));
        QDir().mkpath(helperDir + QStringLiteral("/run"));
    }

    void TearDown() override
    {
        panel.reset();
        tunnel.reset();
        QApplication::setPalette(Theme::palette(Theme::Appearance::Light));
    }

    void make()
    {
        // The tunnel model with everything it owns; its builder over the rig's stand-ins.
        auto parts = graph.services(settings, clock, HelperPaths(helperDir, stateDir),
            TunnelServices { admin, loginItem, dialogs, clipboard, QString(), QStringLiteral("root") });
        TunnelGraph::useRig(parts.builder, rig);
        tunnel = std::make_unique<TunnelModel>(std::move(parts));
        builder = &tunnel->builder();
        interview = &tunnel->interview();
        handoff = &tunnel->handoffIn();
        PanelModels models { tunnel.get(), builder, handoff, interview, nullptr, [] {}, &browser, &build };
        panel = std::make_unique<PanelView>(models);
        show(panel.get(), PanelView::width);
        settleAll();
    }

    void settleAll()
    {
        ManualClock::settle();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The panel follows its page's height, as the window does.
        panel->resize(PanelView::width, panel->fittingHeight());
        settle();
    }

    // The pause after a click: a pick's advance, a move's next pass.
    void after()
    {
        time.advance(InterviewView::advanceDelay + 10);
        settleAll();
    }

    InterviewView* page() const { return panel->findChild<InterviewView*>(QStringLiteral("page.interview")); }

    void clickOn(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        click(button, button->rect().center());
    }

    static QString nameOf(QWidget* screen) { return screen->objectName().section(QLatin1Char('.'), -1); }

    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));
    QString stateDir = dir.filePath(QStringLiteral("state"));
    Settings settings { dir.filePath(QStringLiteral("Skerrow.ini")) };
    ManualTimeSource time;
    ManualClock clock;
    BuilderRig rig { clock };
    BuildInfo build;
    FakeBrowser browser;
    Admin admin { Admin::Options {} };
    LoginItem loginItem { dir.filePath(QStringLiteral("autostart/skerrow.desktop")), QStringLiteral("/bin/true") };
    FakeDialogs dialogs;
    FakeClipboard clipboard;

    TunnelGraph graph;
    std::unique_ptr<TunnelModel> tunnel;
    // Owned by the tunnel model.
    ServerBuilder* builder = nullptr;
    InterviewModel* interview = nullptr;
    MacHandoffFlow* handoff = nullptr;
    std::unique_ptr<PanelView> panel;
};

class Roads : public WholeInterview, public testing::WithParamInterface<Road>
{
};

TEST_P(Roads, FromTheFirstQuestionToAPanelThatSetsUpAServer)
{
    const Road& r = GetParam();
    make();
    ASSERT_TRUE(tunnel->interviewing());
    ASSERT_EQ(panel->page(), Page::Interview);
    ASSERT_NE(page(), nullptr);
    // While the interview shows the panel offers no set-up of its own.
    EXPECT_FALSE(panel->findChild<QWidget*>(QStringLiteral("tail.setUp"))->isVisibleTo(panel.get()));
    const int panelHeight = panel->fittingHeight();

    QStringList seen;
    for (int guard = 0; guard < 20 && interview->shows(); ++guard) {
        InterviewView* view = page();
        ASSERT_NE(view, nullptr);
        QWidget* screen = view->currentScreen();
        ASSERT_NE(screen, nullptr);
        const QString name = nameOf(screen);
        seen << name;
        // One height for the whole interview.
        EXPECT_EQ(panel->fittingHeight(), panelHeight) << name.toStdString();
        if (auto* why = qobject_cast<WhyScreen*>(screen)) {
            clickOn(why->bar()->continueButton());
        } else if (auto* there = qobject_cast<ThereAlreadyScreen*>(screen)) {
            clickOn(there->bar()->continueButton());
        } else {
            auto* question = qobject_cast<QuestionScreen*>(screen);
            ASSERT_NE(question, nullptr);
            const QuestionID id = question->question().id;
            if (id == QuestionID::Place) {
                clickOn(question->rows()[r.place]);
            } else if (id == QuestionID::Now) {
                ASSERT_GE(r.now, 0);
                clickOn(question->rows()[r.now]);
            } else if (question->question().multi) {
                clickOn(question->rows()[0]);
                clickOn(question->rows()[2]);
                settleAll();
                clickOn(question->continueButton());
            } else if (question->isLast()) {
                clickOn(question->rows()[1]);
                after();
                // Still here: only Done or Skip lead out.
                ASSERT_TRUE(interview->shows());
                clickOn(r.skipTheLast ? question->skipButton() : question->doneButton());
            } else {
                clickOn(question->rows()[0]);
            }
        }
        after();
    }
    EXPECT_EQ(seen, r.screens);
    EXPECT_TRUE(interview->done());
    EXPECT_FALSE(tunnel->interviewing());

    // What is kept: the interview is over for good, its progress gone, the roaming tip kept.
    EXPECT_TRUE(settings.boolean(InterviewModel::doneKey));
    EXPECT_FALSE(settings.contains(InterviewModel::progressKey));
    EXPECT_EQ(settings.boolean(InterviewModel::alreadyThereKey), r.alreadyThere);
    InterviewModel relaunched(settings);
    EXPECT_FALSE(relaunched.shows());
    EXPECT_EQ(relaunched.wasAlreadyThere(), r.alreadyThere);

    // The panel now offers to set up a server, and that leads to the set-up page.
    EXPECT_EQ(panel->page(), Page::Status);
    EXPECT_EQ(page(), nullptr);
    auto* setUp = panel->findChild<PanelButton*>(QStringLiteral("tail.setUp"));
    ASSERT_NE(setUp, nullptr);
    ASSERT_TRUE(setUp->isVisibleTo(panel.get()));
    clickOn(setUp);
    settleAll();
    EXPECT_TRUE(builder->screen().has_value());
    EXPECT_EQ(panel->page(), Page::Setup);
}

INSTANTIATE_TEST_SUITE_P(Answers, Roads,
    testing::Values(Road { "home", 3, -1, false, road({ QStringLiteral("place"), QStringLiteral("length") }), false },
        Road { "travelling", 2, -1, true, road({ QStringLiteral("place"), QStringLiteral("length") }), false },
        Road { "chinaGoingSoon", 0, 0, false,
            road({ QStringLiteral("place"), QStringLiteral("now"), QStringLiteral("length") }), false },
        Road { "chinaVisiting", 0, 1, false,
            road({ QStringLiteral("place"), QStringLiteral("now"), QStringLiteral("there"), QStringLiteral("length") }),
            true },
        Road { "restrictedLivingThere", 1, 2, true,
            road({ QStringLiteral("place"), QStringLiteral("now"), QStringLiteral("there") }), true }),
    [](const auto& info) { return std::string(info.param.name); });

// Half-way through, the panel is closed and the application starts again: the interview picks up
// where it was, and a server that becomes known ends it.
TEST_F(WholeInterview, ResumesAfterARelaunchAndEndsWhenAServerIsKnown)
{
    make();
    auto* place = qobject_cast<QuestionScreen*>(page()->currentScreen());
    ASSERT_NE(place, nullptr);
    clickOn(place->rows()[0]);
    after();
    EXPECT_EQ(interview->index(), 1);
    panel.reset();
    tunnel.reset();

    make();
    ASSERT_EQ(panel->page(), Page::Interview);
    EXPECT_EQ(interview->index(), 1);
    EXPECT_EQ(nameOf(page()->currentScreen()), QStringLiteral("now"));
    interview->serverExists();
    settleAll();
    EXPECT_FALSE(tunnel->interviewing());
    EXPECT_NE(panel->page(), Page::Interview);
}

// Every screen as the panel shows it, for review.
TEST_F(WholeInterview, Pictures)
{
    make();
    struct Shot
    {
        const char* name;
        QString preview;
    };
    for (const Theme::Appearance look : { Theme::Appearance::Light, Theme::Appearance::Dark }) {
        QApplication::setPalette(Theme::palette(look));
        panel->setPalette(Theme::palette(look));
        settleAll();
        const QString suffix = look == Theme::Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        for (const QString& state :
            { QStringLiteral("place"), QStringLiteral("need"), QStringLiteral("why"), QStringLiteral("there") }) {
            interview->preview(state);
            settleAll();
            ASSERT_EQ(panel->page(), Page::Interview);
            savePicture(panel.get(), QStringLiteral("panel-interview-%1-%2").arg(state, suffix));
        }
    }
}
