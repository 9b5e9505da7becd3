// The panel's height with motion on, over the real pages and models: whatever page change the
// user makes (the interview's end, the set-up page and its location grid opened and closed,
// the settings page and its tabs), once the animations are over the window, its sheet and its
// page are exactly as tall as the page needs, which is also what a page built afresh in the
// same state asks for. And at launch the panel opens as tall as its page.
#include "RiggedTunnel.h"

#include "builder/ServerBuilder.h"
#include "fakes/FakeBrowser.h"
#include "fakes/FakeClipboard.h"
#include "interview/InterviewModel.h"
#include "platform/BuildInfo.h"
#include "provider/Region.h"
#include "shell/AppLinks.h"
#include "shell/PanelBackground.h"
#include "shell/PanelView.h"
#include "shell/PanelWindow.h"
#include "shell/TunnelApp.h"
#include "support/TestFiles.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "tunnel/TunnelModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The whole panel as the application builds it: the tunnel model with its builder over the
// rig's stand-ins, the real pages, and the shell that fits the window to them.
class PanelRig : public RiggedTunnel
{
public:
    // `server`: a server is installed (the helper's files say so) before the model is made.
    explicit PanelRig(bool server = false)
    {
        if (server) {
            EXPECT_TRUE(TestFiles::write(
                helperDir + QStringLiteral("/server.json"), R"({"name":"Tokyo","server":"203.0.113.7","port":443})"));
            EXPECT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), "smart\n"));
        }
        makeTunnel();
        app = std::make_unique<TunnelApp>(*tunnel, links, clipboard);
    }

    ~PanelRig()
    {
        app.reset();
        tunnel.reset();
    }

    [[nodiscard]] PanelModels models()
    {
        PanelModels models;
        models.tunnel = tunnel.get();
        models.builder = &tunnel->builder();
        models.handoff = &tunnel->handoffIn();
        models.interview = &tunnel->interview();
        models.browser = &browser;
        models.build = &build;
        models.clipboard = &clipboard;
        models.clock = &clock;
        return models;
    }

    // Without a tray host (the offscreen platform has none) the panel opens at launch.
    void launch()
    {
        page = new PanelView(models());
        app->setPage(page);
        app->launch(true);
        run(1000);
    }

    // Time passes frame by frame, with the event loop turning between frames as it would.
    void run(int milliseconds)
    {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 16) {
            time.advance(16);
            WidgetHarness::settle();
        }
    }

    [[nodiscard]] PanelWindow& panel() const { return *app->panel(); }
    [[nodiscard]] int sheet() const { return panel().background()->height(); }
    [[nodiscard]] int pageHeight() const { return page->heightForWidth(PanelView::width); }

    // What a page made afresh in the state the models are in now asks for, with nothing of an
    // earlier state on its way out: the height the panel is to end with.
    [[nodiscard]] int freshPageHeight()
    {
        PanelView fresh(models());
        WidgetHarness::show(&fresh, PanelView::width);
        return fresh.heightForWidth(PanelView::width);
    }

    ManualTimeSource time;
    ScopedMotion motion { false };
    FakeBrowser browser;
    FakeClipboard clipboard;
    BuildInfo build;
    AppLinks links;
    std::unique_ptr<TunnelApp> app;
    PanelView* page = nullptr;
};

// Where the user starts: a new user sees the interview; the others have finished it.
enum class Start { NewUser, NotSetUp, ServerInstalled };

struct PageChange
{
    const char* name;
    Start start;
    // The user's steps, each given time to finish its animations.
    std::vector<std::function<void(PanelRig&)>> steps;
    PanelView::Page ends;
};

void openSettings(PanelRig& rig)
{
    rig.tunnel->setShowSettings(true);
}

void closeSettings(PanelRig& rig)
{
    rig.tunnel->setShowSettings(false);
}

class PanelFit : public testing::TestWithParam<PageChange>
{
};

} // namespace

TEST_P(PanelFit, EndsExactlyAsTallAsItsPage)
{
    const PageChange& change = GetParam();
    PanelRig rig(change.start == Start::ServerInstalled);
    if (change.start != Start::NewUser) {
        rig.tunnel->interview().finish();
    }
    rig.launch();
    ASSERT_TRUE(rig.panel().isVisible());
    EXPECT_EQ(rig.panel().height(), rig.pageHeight()) << "at launch";

    for (const auto& step : change.steps) {
        step(rig);
        // Longer than the refit's delay, the fades and the resize together.
        rig.run(1000);
    }
    ASSERT_EQ(rig.page->page(), change.ends);
    EXPECT_FALSE(rig.panel().resizing());
    const int wanted = rig.freshPageHeight();
    EXPECT_EQ(rig.pageHeight(), wanted);
    EXPECT_EQ(rig.panel().height(), wanted);
    EXPECT_EQ(rig.sheet(), wanted);
    EXPECT_EQ(rig.page->height(), wanted);
}

INSTANTIATE_TEST_SUITE_P(Changes, PanelFit,
    testing::Values(PageChange { "InterviewDone", Start::NewUser,
                        { [](PanelRig& rig) { rig.tunnel->interview().finish(); } }, PanelView::Page::Status },
        PageChange { "SetUpThenCancel", Start::NotSetUp,
            { [](PanelRig& rig) { rig.tunnel->builder().begin(); },
                [](PanelRig& rig) { rig.tunnel->builder().close(); } },
            PanelView::Page::Status },
        PageChange {
            "SettingsOpenAndClose", Start::NotSetUp, { openSettings, closeSettings }, PanelView::Page::Status },
        PageChange { "SettingsTabs", Start::NotSetUp,
            { openSettings, [](PanelRig& rig) { rig.tunnel->setSettingsTab(SettingsTab::App); },
                [](PanelRig& rig) { rig.tunnel->setSettingsTab(SettingsTab::Devices); } },
            PanelView::Page::Settings },
        PageChange { "LocationsOpenAndClose", Start::NotSetUp,
            { [](PanelRig& rig) { rig.rig.toConfirm(rig.tunnel->builder()); },
                [](PanelRig& rig) {
                    ServerBuilder& builder = rig.tunnel->builder();
                    const QList<Region> ranked = builder.rankedRegions();
                    ASSERT_GE(ranked.size(), 2);
                    builder.choose(ranked.last());
                },
                [](PanelRig& rig) { rig.tunnel->builder().close(); } },
            PanelView::Page::Status },
        PageChange { "ConfirmThenSettings", Start::NotSetUp,
            { [](PanelRig& rig) { rig.rig.toConfirm(rig.tunnel->builder()); }, openSettings, closeSettings },
            PanelView::Page::Setup },
        PageChange {
            "ServerSettings", Start::ServerInstalled, { openSettings, closeSettings }, PanelView::Page::Status },
        PageChange { "ReplaceServerThenCancel", Start::ServerInstalled,
            { [](PanelRig& rig) { rig.rig.toConfirm(rig.tunnel->builder()); },
                [](PanelRig& rig) { rig.tunnel->builder().close(); } },
            PanelView::Page::Status }),
    [](const testing::TestParamInfo<PageChange>& info) { return std::string(info.param.name); });
