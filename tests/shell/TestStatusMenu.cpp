// The status menu over a tunnel model whose control API is a stand-in on loopback: speeds from
// two samples on the monotonic clock (samples too close, a counter that went down, a wall-clock
// step), the API not answering, the menu's items with the tunnel off and on, the header per
// phase with outside text shown as it is, and the demonstration's figures.
#include "fakes/PreviewState.h"
#include "shell/StatRow.h"
#include "shell/StatusMenu.h"
#include "shell/StatusMenuHeader.h"
#include "shell/StatusModelRig.h"
#include "support/RunTask.h"
#include "support/widgets/WidgetHarness.h"
#include "tunnel/Phase.h"
#include "tunnel/SilentServerNotice.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using IconState = TunnelIcon::State;

namespace {

// The dash that rows show when a figure is not available.
const QString dash = QStringLiteral("—");

class StatusMenuTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The model is on and previewed as connected at 74 ms through "reality" before any menu is
        // built.
        model = rig.makeModel();
        model->setOn(true);
        PreviewState::phase(*model, Phase::connected(74, QStringLiteral("reality")));
        // Downloaded 1,000,000 and uploaded 200,000 bytes; the first sample is taken from these.
        rig.api.setTraffic(1'000'000, 200'000);
        rig.api.setConnections(12);
        // "reality" carries a delay history of 74, and the URLTest group "proxy" lists "reality"
        // and "hy2". "hy2" has no entry of its own, which the tests show as "Not answering".
        QJsonObject proxies;
        proxies.insert(QStringLiteral("reality"),
            QJsonObject { { QStringLiteral("type"), QStringLiteral("VLESS") },
                { QStringLiteral("history"), QJsonArray { QJsonObject { { QStringLiteral("delay"), 74 } } } } });
        proxies.insert(QStringLiteral("proxy"),
            QJsonObject { { QStringLiteral("type"), QStringLiteral("URLTest") },
                { QStringLiteral("now"), QStringLiteral("reality") },
                { QStringLiteral("all"), QJsonArray { QStringLiteral("reality"), QStringLiteral("hy2") } } });
        rig.api.setProxies(proxies);
    }

    void TearDown() override
    {
        // The menu is released before the model it refers to.
        menu.reset();
        model.reset();
    }

    // The menu, once its loop's first sample has landed.
    void make()
    {
        // Building the menu starts its sampling loop; the wait of up to 10 s is for the first
        // stats.
        menu = std::make_unique<StatusMenu>(*model, rig.clock, QStringLiteral("Skerrow"));
        ASSERT_TRUE(QTest::qWaitFor([this] { return menu->stats().has_value(); }, 10000));
    }

    void sample()
    {
        // runTask runs the sample task until it completes, so the figures are ready on return.
        runTask([this] { return menu->sample(); });
    }

    QString value(const QString& key) const
    {
        StatRow* row = menu->row(key);
        // A missing row yields "<no row>", giving a readable mismatch instead of a null
        // dereference.
        return row ? row->value() : QStringLiteral("<no row>");
    }

    QStringList itemTexts() const
    {
        QStringList texts;
        for (QAction* action : menu->menu()->actions()) {
            // Separators are listed as "---" so the layout can be compared as a list of strings.
            texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
        }
        return texts;
    }

    StatusModelRig rig;
    std::unique_ptr<TunnelModel> model;
    std::unique_ptr<StatusMenu> menu;
};

} // namespace

TEST_F(StatusMenuTest, TwoSamplesGiveTheSpeedOverTheTimeBetweenThem)
{
    make();
    EXPECT_EQ(menu->stats()->downloaded, 1'000'000);
    EXPECT_FALSE(menu->speed()) << "one sample gives no speed";
    rig.api.setTraffic(5'000'000, 600'000);

    // Over 2 s, down grows by 4,000,000 to give 2,000,000 B/s, and up grows by 400,000 to give
    // 200,000 B/s.
    rig.clock.advance(2000ms);
    sample();
    ASSERT_TRUE(menu->speed());
    EXPECT_DOUBLE_EQ(menu->speed()->down, 2'000'000);
    EXPECT_DOUBLE_EQ(menu->speed()->up, 200'000);
    EXPECT_EQ(menu->stats()->uploaded, 600'000);
}

TEST_F(StatusMenuTest, SamplesTooCloseKeepTheSpeedAndMoveTheBaseline)
{
    make();
    rig.api.setTraffic(2'000'000, 300'000);
    rig.clock.advance(1000ms);
    sample();
    ASSERT_TRUE(menu->speed());
    EXPECT_DOUBLE_EQ(menu->speed()->down, 1'000'000);
    rig.api.setTraffic(9'000'000, 900'000);

    // At 0.3 s the speed stays at the old figure, but the new reading becomes the baseline.
    rig.clock.advance(300ms);
    sample();
    EXPECT_DOUBLE_EQ(menu->speed()->down, 1'000'000) << "0.3 s apart gives no new figure";
    rig.api.setTraffic(10'000'000, 1'000'000);

    // Against the close sample, 10,000,000 − 9,000,000 over 1 s gives 1,000,000 down and 1,000,000
    // − 900,000 gives 100,000 up, not a figure measured from the earlier sample.
    rig.clock.advance(1000ms);
    sample();
    EXPECT_DOUBLE_EQ(menu->speed()->down, 1'000'000) << "measured against the close sample";
    EXPECT_DOUBLE_EQ(menu->speed()->up, 100'000);
}

TEST_F(StatusMenuTest, AStepOfTheWallClockChangesNoSpeed)
{
    make();
    // The menu's own samples, one per closed interval, measure the speed; nothing else samples,
    // so no second reading can fall between them.
    for (const qint64 step : { -3600, 7200 }) {
        // The wall clock jumps back an hour and then forward two hours while the monotonic clock
        // advances by closedInterval.
        rig.clock.stepWall(step);
        const qint64 before = menu->stats()->downloaded;
        rig.api.setTraffic(before + 1'000'000, 1'000'000);
        // The menu's own loop takes the next sample; the expected speed of 1,000,000/3 per second
        // implies a closedInterval of 3 s.
        rig.clock.advance(StatusMenu::closedInterval);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return menu->stats() && menu->stats()->downloaded == before + 1'000'000; }, 10000))
            << "step " << step;
        ASSERT_TRUE(menu->speed()) << "step " << step;
        EXPECT_NEAR(menu->speed()->down, 1'000'000 / 3.0, 1) << "step " << step;
    }
}

TEST_F(StatusMenuTest, ACounterThatWentDownGivesNoSpeedUntilTheNextPair)
{
    make();
    rig.api.setTraffic(2'000'000, 300'000);
    rig.clock.advance(1000ms);
    sample();
    ASSERT_TRUE(menu->speed());
    // Counters falling from 2,000,000 to 10 give no speed for that pair.
    rig.api.setTraffic(10, 10);

    rig.clock.advance(1000ms);
    sample();
    EXPECT_FALSE(menu->speed());
    rig.api.setTraffic(1010, 510);

    // The next pair, from 10 to 1010 over 1 s, gives 1000 B/s again.
    rig.clock.advance(1000ms);
    sample();
    ASSERT_TRUE(menu->speed());
    EXPECT_DOUBLE_EQ(menu->speed()->down, 1000);
}

TEST_F(StatusMenuTest, AnAPIThatDoesNotAnswerShowsDashesButTheSessionTime)
{
    make();
    // The preview of the connection dates it 2 h 14 min back.
    ASSERT_EQ(model->connectedSince(), rig.clock.now().addSecs(-8040));
    // A status 500 on /connections makes the sample fail, which clears the stats.
    rig.api.script(QStringLiteral("/connections"), FakeControlAPI::Reply::withStatus(500));
    sample();
    EXPECT_FALSE(menu->stats());

    menu->build();
    // Every API figure, including both protocol rows, shows the dash, and the protocol rows show
    // no symbol.
    for (const char* key : { "proto.reality", "proto.hy2", "speed.down", "speed.up", "down", "up", "conns" }) {
        EXPECT_EQ(value(QString::fromLatin1(key)), dash) << key;
    }
    EXPECT_FALSE(menu->row(QStringLiteral("proto.reality"))->shownSymbol());
    // The session time comes from the model's connectedSince, not from the API, so it is still
    // shown.
    EXPECT_EQ(value(QStringLiteral("uptime")), QStringLiteral("2h 14m"));

    // The last answered sample stays the baseline.
    rig.api.script(QStringLiteral("/connections"), FakeControlAPI::Reply {});
    rig.api.setTraffic(3'000'000, 200'000);
    // The failed sample left the baseline at the first reading: (3,000,000 − 1,000,000) over 2 s
    // gives 1,000,000.
    rig.clock.advance(2000ms);
    sample();
    ASSERT_TRUE(menu->speed());
    EXPECT_DOUBLE_EQ(menu->speed()->down, 1'000'000);
}

TEST_F(StatusMenuTest, WithTheTunnelOffTheMenuHoldsTheHeaderAndQuitOnly)
{
    // The model is turned off before the menu is built, so no first sample is waited for.
    model->setOn(false);
    menu = std::make_unique<StatusMenu>(*model, rig.clock, QStringLiteral("Skerrow"));
    menu->build();
    EXPECT_EQ(
        itemTexts(), (QStringList { QStringLiteral("Off"), QStringLiteral("---"), QStringLiteral("Quit Skerrow") }));
    EXPECT_EQ(menu->row(QStringLiteral("speed.down")), nullptr);
    EXPECT_EQ(menu->header()->title(), QStringLiteral("Off"));
    EXPECT_EQ(menu->header()->subtitle(), QStringLiteral("Tokyo & Co · 203.0.113.7"));
    // A sample while off leaves the stats empty.
    runTask([this] { return menu->sample(); });
    EXPECT_FALSE(menu->stats()) << "nothing is sampled while off";
}

TEST_F(StatusMenuTest, WithTheTunnelOnTheSectionsShowTheFigures)
{
    make();
    // The wall clock set back: the connection, previewed as 8040 s old, began 59 s ago.
    rig.clock.stepWall(59 - 8040);
    ASSERT_EQ(model->connectedSince(), rig.clock.now().addSecs(-59));
    menu->build();
    // Each section has a title item and one item per row; row items have empty text, with two
    // protocol rows, two speed rows and four session rows.
    EXPECT_EQ(itemTexts(),
        (QStringList { QStringLiteral("Connected · 74 ms"), QStringLiteral("---"), QStringLiteral("Protocols"),
            QString(), QString(), QStringLiteral("---"), QStringLiteral("Speed"), QString(), QString(),
            QStringLiteral("---"), QStringLiteral("This Session"), QString(), QString(), QString(), QString(),
            QStringLiteral("---"), QStringLiteral("Quit Skerrow") }));
    EXPECT_EQ(value(QStringLiteral("proto.reality")), QStringLiteral("74 ms"));
    EXPECT_EQ(value(QStringLiteral("proto.hy2")), QStringLiteral("Not answering"));
    EXPECT_EQ(menu->row(QStringLiteral("proto.reality"))->shownSymbol(), QStringLiteral("checkmark"));
    EXPECT_FALSE(menu->row(QStringLiteral("proto.hy2"))->shownSymbol());
    EXPECT_EQ(value(QStringLiteral("down")), QStringLiteral("1 MB"));
    EXPECT_EQ(value(QStringLiteral("up")), QStringLiteral("200 KB"));
    EXPECT_EQ(value(QStringLiteral("conns")), QStringLiteral("12"));
    // One sample gives no speed, so the speed row shows the dash.
    EXPECT_EQ(value(QStringLiteral("speed.down")), dash);
    EXPECT_EQ(value(QStringLiteral("uptime")), QStringLiteral("Under a minute"));

    // A refresh a second later moves the session time on and reloads no glyph.
    const int changes = menu->row(QStringLiteral("uptime"))->symbolChanges();
    rig.clock.advance(1000ms);
    // One second on, 60 s shows as "1m"; the unchanged symbolChanges count shows that the glyph
    // was not loaded again.
    menu->updateValues();
    EXPECT_EQ(value(QStringLiteral("uptime")), QStringLiteral("1m"));
    EXPECT_EQ(menu->row(QStringLiteral("uptime"))->symbolChanges(), changes);
}

TEST_F(StatusMenuTest, AQuitItemOfTheProductAndAHeaderThatOpensThePanel)
{
    make();
    menu->build();
    int opened = 0;
    // The header's chosen signal calls onOpenPanel exactly once.
    menu->onOpenPanel = [&opened] { ++opened; };
    Q_EMIT menu->header()->chosen();
    EXPECT_EQ(opened, 1);
    const QList<QAction*> actions = menu->menu()->actions();
    // The last action is the quit item with Ctrl+Q.
    EXPECT_EQ(actions.last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

namespace {

// The first column from the left, within `area`, where something darker than the background is
// drawn: where a text's ink begins.
int inkStart(const QImage& picture, const QRect& area)
{
    // Scans the columns from left to right and each column from top to bottom; the first pixel
    // with a gray value below 140 counts as ink. When none is found the result is −1.
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (qGray(picture.pixel(x, y)) < 140) {
                return x;
            }
        }
    }
    return -1;
}

} // namespace

TEST_F(StatusMenuTest, TheQuitTitleStartsWhereTheRowLabelsDo)
{
    make();
    QMenu* shown = menu->menu();
    // The menu is popped up at (20, 20) and settled so that its geometry and pixels are final
    // before the grab.
    shown->popup(QPoint(20, 20));
    WidgetHarness::settle();
    ASSERT_TRUE(shown->isVisible());
    const QImage picture = WidgetHarness::grab(shown);
    const QRect quit = shown->actionGeometry(shown->actions().last());
    // The label is found by its object name inside the "down" row.
    QLabel* label = menu->row(QStringLiteral("down"))->findChild<QLabel*>(QStringLiteral("statRow.label"));
    ASSERT_NE(label, nullptr);
    // The label's rectangle is mapped into the menu's coordinates to match the grabbed picture.
    const QRect labelArea(label->mapTo(shown, QPoint(0, 0)), label->size());
    const int title = inkStart(picture, quit);
    const int labels = inkStart(picture, labelArea);
    ASSERT_GE(title, 0);
    ASSERT_GE(labels, 0);
    // "Q" and "D" start within a pixel of each other in the same face.
    EXPECT_NEAR(title, labels, 1) << "quit title from " << title << ", row labels from " << labels;
    shown->hide();
}

TEST_F(StatusMenuTest, ADemonstrationShowsTheFixedFigures)
{
    // Demo is set before the menu is built, so its first stats are the fixed figures and
    // /connections is never asked.
    model->setDemo(true);
    make();
    menu->build();
    EXPECT_EQ(*menu->stats(), StatusMenu::demoStats());
    EXPECT_EQ(value(QStringLiteral("speed.down")), QStringLiteral("2.5 MB/s"));
    EXPECT_EQ(value(QStringLiteral("speed.up")), QStringLiteral("186 KB/s"));
    EXPECT_EQ(value(QStringLiteral("down")), QStringLiteral("1.28 GB"));
    EXPECT_EQ(value(QStringLiteral("up")), QStringLiteral("96.4 MB"));
    EXPECT_EQ(value(QStringLiteral("conns")), QStringLiteral("43"));
    EXPECT_EQ(value(QStringLiteral("proto.hy2")), QStringLiteral("81 ms"));
    EXPECT_EQ(rig.api.count(QStringLiteral("/connections")), 0) << "a demonstration asks no API";
}

TEST(StatusMenuText, CountsRatesAndDurations)
{
    // Units are decimal and rounded: below 1000 stays bytes, 1,600 gives "2 KB", 999,600 carries
    // over to "1 MB", and 2.5e12 keeps one decimal as "2.5 TB".
    EXPECT_EQ(StatusMenu::bytes(0), QStringLiteral("0 bytes"));
    EXPECT_EQ(StatusMenu::bytes(999), QStringLiteral("999 bytes"));
    EXPECT_EQ(StatusMenu::bytes(1'600), QStringLiteral("2 KB"));
    EXPECT_EQ(StatusMenu::bytes(999'600), QStringLiteral("1 MB"));
    EXPECT_EQ(StatusMenu::bytes(2'500'000'000'000), QStringLiteral("2.5 TB"));
    EXPECT_EQ(StatusMenu::rate(0), QStringLiteral("0 KB/s"));
    // A negative rate is clamped to 0, and GB/s is the largest unit, so 3.2e12 gives "3200 GB/s".
    EXPECT_EQ(StatusMenu::rate(-5), QStringLiteral("0 KB/s"));
    EXPECT_EQ(StatusMenu::rate(3.2e12), QStringLiteral("3200 GB/s"));
    // Negative values and values below 60 read "Under a minute". 90,061 s is 1 d 1 h 1 min and
    // shows only "1d 1h"; 86,700 s has no whole hour and shows "1d".
    EXPECT_EQ(StatusMenu::connectedFor(-30), QStringLiteral("Under a minute"));
    EXPECT_EQ(StatusMenu::connectedFor(59), QStringLiteral("Under a minute"));
    EXPECT_EQ(StatusMenu::connectedFor(60), QStringLiteral("1m"));
    EXPECT_EQ(StatusMenu::connectedFor(8040), QStringLiteral("2h 14m"));
    EXPECT_EQ(StatusMenu::connectedFor(90'061), QStringLiteral("1d 1h"));
    EXPECT_EQ(StatusMenu::connectedFor(86'400 + 300), QStringLiteral("1d"));
}

namespace {

struct HeaderCase
{
    const char* name;
    // The phase, on and warp values are applied to the model before the menu is built.
    Phase phase;
    bool on;
    bool warp;
    QString title;
    QString subtitle;
    IconState icon;
};

class StatusMenuHeaders : public testing::TestWithParam<HeaderCase>
{
};

const QString serverLine = QStringLiteral("Tokyo & Co · 203.0.113.7");

} // namespace

TEST_P(StatusMenuHeaders, TitleSubtitleAndIconFollowThePhase)
{
    const HeaderCase& row = GetParam();
    StatusModelRig rig;
    const auto model = rig.makeModel();
    model->setOn(row.on);
    PreviewState::phase(*model, row.phase);
    PreviewState::warp(*model, row.warp);
    StatusMenu menu(*model, rig.clock, QStringLiteral("Skerrow"));
    menu.build();
    EXPECT_EQ(menu.header()->title(), row.title);
    EXPECT_EQ(menu.header()->subtitle(), row.subtitle);
    EXPECT_EQ(menu.header()->icon(), row.icon);
}

// The ampersand and <b> in outside text must come through as literal characters in title and
// subtitle.
INSTANTIATE_TEST_SUITE_P(Phases, StatusMenuHeaders,
    testing::Values(HeaderCase { "connected", Phase::connected(74, QStringLiteral("reality")), true, false,
                        QStringLiteral("Connected · 74 ms"), serverLine, IconState::Connected },
        HeaderCase { "connectedWithWarp", Phase::connected(74, std::nullopt), true, true,
            QStringLiteral("Connected · 74 ms"), serverLine, IconState::Warning },
        HeaderCase { "otherVPN", Phase::blockedByVPN(QStringLiteral("A&B VPN <b>")), true, false,
            QStringLiteral("Blocked by A&B VPN <b>"), QStringLiteral("Quit A&B VPN <b> to connect"),
            IconState::Warning },
        HeaderCase { "failed", Phase::failed(QStringLiteral("Helper & co failed")), false, false,
            QStringLiteral("Problem"), QStringLiteral("Helper & co failed"), IconState::Warning },
        HeaderCase { "needsProfile", Phase::needsProfile(), false, false, QStringLiteral("No Server"),
            QStringLiteral("Import a server profile to begin"), IconState::Disconnected },
        HeaderCase { "off", Phase::off(), false, true, QStringLiteral("Off"), serverLine, IconState::Disconnected },
        HeaderCase { "starting", Phase::starting(), true, false, QStringLiteral("Connecting…"), serverLine,
            IconState::Connecting },
        HeaderCase { "reconnecting", Phase::reconnecting(), true, false, QStringLiteral("Reconnecting…"),
            QStringLiteral("The server isn't answering"), IconState::Connecting },
        HeaderCase { "warp", Phase::blockedByWarp(), true, true, QStringLiteral("Blocked by WARP"),
            QStringLiteral("Turn off Cloudflare WARP to connect"), IconState::Warning },
        HeaderCase { "turnedOff", Phase::turnedOff(), false, false, SilentServerNotice::title,
            QStringLiteral("The server stopped answering"), IconState::Warning }),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });
