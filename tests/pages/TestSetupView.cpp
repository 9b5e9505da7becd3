// The set-up page over a real builder (in-memory provider, keychain and tunnel side): each
// screen's texts and controls, what every button calls, the key guide's life on the connect
// screen, the building screen's figures on the clock, and the prices in any locale.
#include "builder/BuildJob.h"
#include "builder/BuildProgress.h"
#include "builder/ServerBuilder.h"
#include "fakes/BuilderRig.h"
#include "fakes/FakeBrowser.h"
#include "fakes/FakeClipboard.h"
#include "fakes/ManualClock.h"
#include "pages/ConnectScreen.h"
#include "pages/GuideSpots.h"
#include "pages/KeyGuide.h"
#include "pages/KeyGuideCard.h"
#include "pages/KeyGuideOverlay.h"
#include "pages/SetupView.h"
#include "pages/StageIcon.h"
#include "platform/BuildInfo.h"
#include "provider/Vultr.h"
#include "provider/VultrError.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "ui/Ink.h"
#include "ui/PanelButton.h"
#include "ui/PlainLabel.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QLocale>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

using namespace WidgetHarness;

namespace {

// Every page in these tests is shown at this width. The geometry and pixel expectations below (the
// 32-pixel step row, the guide spots, the sampled label cells) are all taken at this width.
constexpr int pageWidth = 360;

// The lookup's result is dereferenced without a check, so the id must be one that the bundled
// build info knows. These tests use only "nrt" (Tokyo) and "sgp".
Region region(const char* id)
{
    return *Region::named(QLatin1String(id), BuildInfo::bundled());
}

// Holds one real builder that the rig makes, plus the fakes and clocks it and the page use. Tests
// either drive the builder (begin, toConfirm, press) or put a screen straight onto it with
// preview, then call open() and check the page's widgets by object name.
class SetupPage : public ::testing::Test
{
protected:
    // The builder is built by the rig and pointed at the rig's host before any test touches it.
    // build is copied from the bundled info so that its address can be handed to the page in
    // open().
    SetupPage()
        : rig(clock)
    {
        build = BuildInfo::bundled();
        builder = rig.make();
        builder->setHost(&rig.host);
    }

    // The page is dropped first, and settle() then lets its pending deletions and queued events
    // run while the builder and fakes it points at are still alive.
    ~SetupPage() override
    {
        page.reset();
        settle();
    }

    // The page keeps pointers to the fixture's clipboard, browser, build info and clock, so it
    // must not outlive the fixture; the destructor sees to that. The roaming tip is fixed when the
    // page is constructed, so showing it needs a new page.
    void open(bool roamingTip = false)
    {
        page
            = std::make_unique<SetupView>(*builder, roamingTip, SetupServices { &clipboard, &browser, &build, &clock });
        show(page.get(), pageWidth);
    }

    // Lets the builder's work and the page's refresh run.
    void settleAll()
    {
        ManualClock::settle();
        // The page may be null, before open() or after a test resets it. refresh() pulls the
        // builder's current screen into the page, and the final settle() processes the layout and
        // paint events that this causes.
        if (page) {
            page->refresh();
        }
        settle();
    }

    // EXPECT, not ASSERT: gtest's ASSERT needs a void function. A missing widget is therefore
    // recorded as a failure and nullptr is returned, which callers such as text() guard against.
    template <typename T = QWidget> T* find(const char* name) const
    {
        T* found = page->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Returns an empty string when the label is missing; the failure has already been recorded by
    // find().
    QString text(const char* name) const
    {
        auto* label = find<PlainLabel>(name);
        return label ? label->text() : QString();
    }

    // Uses findChild directly rather than find(), so a widget that doesn't exist counts as not
    // shown instead of as a failure. isVisible() is also false when any ancestor is hidden.
    bool shows(const char* name) const
    {
        auto* widget = page->findChild<QWidget*>(QLatin1String(name));
        return widget && widget->isVisible();
    }

    // A hidden button is refused even though click() would still fire its signal, so a test can't
    // press something the user couldn't. Afterwards settleAll() lets the builder act and the page
    // redraw before the next check.
    void press(const char* name)
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << name;
        button->click();
        settleAll();
    }

    // The job is always in Tokyo, with its stage start backdated on the manual clock. For example,
    // job(startUp, 30) started 30 seconds before clock.now().
    BuildJob job(BuildStage stage, qint64 startedSecondsAgo = 0)
    {
        BuildJob j;
        j.region = region("nrt");
        j.stage = stage;
        j.stageStarted = clock.now().addSecs(-startedSecondsAgo);
        return j;
    }

    // Animation time, separate from clock. Advancing it drives the key guide's cycle and the
    // building screen's half-second tick in these tests, while clock is what the builder and jobs
    // read as now.
    ManualTimeSource time;
    // Must be declared before rig, because rig is constructed from it in the initialiser list and
    // members are initialised in declaration order.
    ManualClock clock;
    BuilderRig rig;
    BuildInfo build;
    std::unique_ptr<ServerBuilder> builder;
    FakeClipboard clipboard;
    FakeBrowser browser;
    // Declared last, so by default it would be destroyed first anyway. The destructor resets it
    // explicitly so that settle() can run between the two steps.
    std::unique_ptr<SetupView> page;
};

} // namespace

// --- prices ------------------------------------------------------------------------------------

struct PriceRow
{
    // Used only as the test's name, through PrintTo and the name generator.
    const char* name;
    // nullopt stands for a missing plan price, which gives the bare "Paid to Vultr" line.
    std::optional<double> cost;
    const char* text;
};

// gtest calls this to print the parameter, so a failure shows the row's name instead of raw bytes.
void PrintTo(const PriceRow& row, std::ostream* out)
{
    *out << row.name;
}

class Prices : public ::testing::TestWithParam<PriceRow>
{
};

// The text must not follow the user's locale, whether that is Qt's default or the C runtime's.
// Under German the decimal mark would be a comma, and the expected strings use a dot.
TEST_P(Prices, InTheCLocaleWhateverTheUsers)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // If this locale isn't installed, setlocale returns null and changes nothing; the Qt side is
    // still exercised.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(SetupView::priceText(GetParam().cost), QString::fromUtf8(GetParam().text));
    // Restores "C" rather than the earlier C locale. QLocale's default is put back from the copy
    // saved in before.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(before);
    EXPECT_EQ(SetupView::priceText(GetParam().cost), QString::fromUtf8(GetParam().text));
}

// Whole amounts drop the cents, so 5.0 gives "$5", while 6.5 gives "$6.50". The rounded row shows
// that 2.999 gives "$3.00", not "$3", so whether cents are shown is decided before rounding to two
// places.
INSTANTIATE_TEST_SUITE_P(SetupView, Prices,
    ::testing::Values(PriceRow { "whole", 5.0, "About $5/month, paid to Vultr" },
        PriceRow { "half", 6.5, "About $6.50/month, paid to Vultr" },
        PriceRow { "cents", 3.5, "About $3.50/month, paid to Vultr" },
        PriceRow { "rounded", 2.999, "About $3.00/month, paid to Vultr" },
        PriceRow { "noPlan", std::nullopt, "Paid to Vultr" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupViewLines, ConfirmLineWithAndWithoutAReplacement)
{
    const Region tokyo = region("nrt");
    // Pins the title first, so that the full lines below fail on the line's shape and not on a
    // renamed region.
    ASSERT_EQ(tokyo.title(), QStringLiteral("Tokyo, Japan"));
    // With the first flag false, the line is just the title, a middle dot and the price. As the
    // next two rows show, the first flag marks a replacement and the second picks whether the old
    // server is kept or deleted.
    EXPECT_EQ(SetupView::confirmLine(tokyo, false, false, 5.0),
        QStringLiteral("Tokyo, Japan \u00B7 About $5/month, paid to Vultr"));
    EXPECT_EQ(SetupView::confirmLine(tokyo, true, true, 5.0),
        QStringLiteral("Tokyo, Japan: a new server with a new address, and the old one is kept (delete it at Vultr "
                       "when you're done). About $5/month, paid to Vultr."));
    EXPECT_EQ(SetupView::confirmLine(tokyo, true, false, 5.0),
        QStringLiteral("Tokyo, Japan: a new server with a new address, then the old one is deleted. About "
                       "$5/month, paid to Vultr."));
}

// The arguments are the stage to mark, then the current stage. Stages before the current one are
// done, the current one is running, and later ones are waiting. These rows imply the order create,
// startUp, install, test.
TEST(SetupViewLines, StageMarksAroundTheCurrentStage)
{
    using Mark = StageIcon::Mark;
    EXPECT_EQ(SetupView::stageIcon(BuildStage::create, BuildStage::install), Mark::done);
    EXPECT_EQ(SetupView::stageIcon(BuildStage::startUp, BuildStage::install), Mark::done);
    EXPECT_EQ(SetupView::stageIcon(BuildStage::install, BuildStage::install), Mark::running);
    EXPECT_EQ(SetupView::stageIcon(BuildStage::test, BuildStage::install), Mark::waiting);
    EXPECT_EQ(SetupView::stageIcon(BuildStage::create, BuildStage::create), Mark::running);
}

// --- connect -----------------------------------------------------------------------------------

TEST_F(SetupPage, ConnectScreenTextsAndTheRoamingTip)
{
    // begin() plus settling brings the builder to the connect screen before the page exists, so
    // open() shows it from the start.
    builder->begin();
    settleAll();
    ASSERT_EQ(builder->screen(), SetupScreen::connect());
    open(false);
    EXPECT_EQ(page->shownKind(), SetupScreen::Kind::connect);
    EXPECT_EQ(text("connect.intro"), QStringLiteral("Your own private server at Vultr, about $5 a month."));
    EXPECT_FALSE(shows("connect.roamingTip"));
    auto* connect = find<ConnectScreen>("setup.connect");
    EXPECT_EQ(connect->keyMessage(), QStringLiteral("Copy your API key, then come back here."));
    EXPECT_EQ(find<QAbstractButton>("connect.openVultr")->text(), QStringLiteral("Open Vultr"));
    EXPECT_EQ(find<PanelButton>("connect.openVultr")->style(), PanelButton::Style::Prominent);
    EXPECT_EQ(find<QAbstractButton>("connect.createAccount")->text(), QStringLiteral("Create Vultr Account"));
    savePicture(page.get(), QStringLiteral("setup-connect"));

    // The roaming-tip flag is taken only at construction, so a second page is built with it on.
    page.reset();
    open(true);
    EXPECT_TRUE(shows("connect.roamingTip"));
    savePicture(page.get(), QStringLiteral("setup-connect-roaming"));
}

// Both provider buttons only open the browser: the builder stays on the connect screen.
TEST_F(SetupPage, ProviderButtonsOnlyOpenPages)
{
    builder->begin();
    settleAll();
    open();
    press("connect.openVultr");
    press("connect.createAccount");
    // The count is asserted before at() so that a missing open fails cleanly instead of indexing
    // out of range.
    ASSERT_EQ(browser.opened().size(), 2);
    EXPECT_EQ(browser.opened().at(0), Vultr::apiSettingsURL(build));
    EXPECT_EQ(browser.opened().at(1), Vultr::signupURL(build));
    EXPECT_EQ(builder->screen(), SetupScreen::connect());
}

struct PasteRow
{
    const char* name;
    // nullopt means nothing is on the clipboard at all, which is not the same as an empty string.
    std::optional<QString> clipboard;
    // Whether the paste should move the builder to the key-checking screen.
    bool checks;
};

void PrintTo(const PasteRow& row, std::ostream* out)
{
    *out << row.name;
}

class PasteButton : public SetupPage, public ::testing::WithParamInterface<PasteRow>
{
};

TEST_P(PasteButton, HandsTheClipboardToTheBuilder)
{
    builder->begin();
    settleAll();
    open();
    clipboard.put(GetParam().clipboard);
    // Hold the check where it starts, so that the checking screen can be seen.
    rig.api->hold(QStringLiteral("checkKey"));
    // Clicked directly rather than with press(), so no settleAll() runs before the builder's
    // screen is read.
    find<QAbstractButton>("connect.paste")->click();
    if (GetParam().checks) {
        EXPECT_EQ(builder->screen(), SetupScreen::checkingKey());
        // Refreshes and settles by hand instead of calling settleAll(), so that
        // ManualClock::settle() doesn't push the held check along.
        page->refresh();
        settle();
        EXPECT_EQ(page->shownKind(), SetupScreen::Kind::checkingKey);
        EXPECT_EQ(text("checking.text"), QStringLiteral("Checking your Vultr account\u2026"));
        // The guide runs only on the connect screen, so moving to checking stops it.
        EXPECT_FALSE(page->guide().isPlaying());
    } else {
        // A refused paste stays on the connect screen. The builder's message is shown there word
        // for word, and the key icon's symbol property is cleared to an empty string.
        settleAll();
        EXPECT_EQ(
            builder->keyMessage(), QStringLiteral("The clipboard doesn't hold an API key. Copy it from Vultr first."));
        auto* connect = find<ConnectScreen>("setup.connect");
        EXPECT_EQ(connect->keyMessage(), *builder->keyMessage());
        EXPECT_EQ(find<QWidget>("connect.keyIcon")->property("symbol").toString(), QString());
    }
    // Nothing of the clipboard is shown on the page.
    if (GetParam().clipboard && !GetParam().clipboard->isEmpty()) {
        for (const PlainLabel* label : page->findChildren<PlainLabel*>()) {
            EXPECT_FALSE(label->text().contains(*GetParam().clipboard)) << label->objectName().toStdString();
        }
        for (const QWidget* widget : page->findChildren<QWidget*>()) {
            EXPECT_FALSE(widget->accessibleName().contains(*GetParam().clipboard));
            EXPECT_FALSE(widget->toolTip().contains(*GetParam().clipboard));
        }
    }
}

// The "key" row is 36 letters and digits and passes the builder's first look, so the check starts.
// "hello" and an empty clipboard are turned away before any check.
INSTANTIATE_TEST_SUITE_P(SetupView, PasteButton,
    ::testing::Values(PasteRow { "empty", std::nullopt, false }, PasteRow { "notAKey", QStringLiteral("hello"), false },
        PasteRow { "key", QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupPage, GuidePlaysOnlyWhileTheConnectScreenShows)
{
    // In these tests ScopedMotion(false) is set where the guide is meant to animate. Without it
    // the guide rests on its last step, as ReducedMotionShowsTheGuidesEndWithoutTheMaskedKey
    // shows.
    ScopedMotion motion(false);
    // preview puts a screen on the builder directly, with no provider work behind it; the two
    // nullopts leave out the job and the replaced server.
    builder->preview(SetupScreen::connect(), std::nullopt, std::nullopt);
    open();
    EXPECT_TRUE(page->guide().isPlaying());
    builder->preview(SetupScreen::checkingKey(), std::nullopt, std::nullopt);
    settleAll();
    EXPECT_FALSE(page->guide().isPlaying());
    builder->preview(SetupScreen::connect(), std::nullopt, std::nullopt);
    settleAll();
    EXPECT_TRUE(page->guide().isPlaying());
    KeyGuide* guide = &page->guide();
    // The lambda clears the local pointer when the guide is destroyed. The check below then proves
    // that the guide is owned by the page and dies with it.
    QObject::connect(guide, &QObject::destroyed, [&guide] { guide = nullptr; });
    page.reset();
    EXPECT_EQ(guide, nullptr);
    // Nothing is left to run once the page is gone.
    time.advance(KeyGuide::cycle * 2);
}

TEST_F(SetupPage, TheMaskedKeyFollowsTheGuideAndGivesWayToAMessage)
{
    ScopedMotion motion(false);
    builder->preview(SetupScreen::connect(), std::nullopt, std::nullopt);
    open();
    auto* connect = find<ConnectScreen>("setup.connect");
    // The masked key appears at 8300 ms into the guide's cycle and not a millisecond earlier. It
    // is fully filled within the next 400 ms.
    time.advance(8299);
    EXPECT_FALSE(connect->showsDemoKey());
    time.advance(1);
    EXPECT_TRUE(connect->showsDemoKey());
    time.advance(400);
    EXPECT_DOUBLE_EQ(connect->demoKeyShare(), 1.0);
    savePicture(page.get(), QStringLiteral("setup-connect-filled"));

    // A refused key brings the message back at once.
    clipboard.put(QStringLiteral("nope"));
    find<QAbstractButton>("connect.paste")->click();
    // The clock is settled and the page refreshed without a harness settle, so the checks see the
    // state straight after the refusal rather than after later animation frames.
    ManualClock::settle();
    page->refresh();
    EXPECT_FALSE(connect->showsDemoKey());
    EXPECT_DOUBLE_EQ(connect->demoKeyShare(), 0.0);
    EXPECT_EQ(connect->keyMessage(), *builder->keyMessage());
}

TEST_F(SetupPage, ReducedMotionShowsTheGuidesEndWithoutTheMaskedKey)
{
    builder->preview(SetupScreen::connect(), std::nullopt, std::nullopt);
    open();
    const KeyGuide::State& s = page->guide().state();
    // Step 3 is the last one, with the dialog up, the key copied and all three options on. That
    // end state is shown still, with no finger and no chip.
    EXPECT_EQ(s.step, 3);
    EXPECT_TRUE(s.modal && s.copied && s.apiOn && s.v4On && s.v6On);
    auto* connect = find<ConnectScreen>("setup.connect");
    EXPECT_FALSE(connect->showsDemoKey());
    EXPECT_EQ(text("connect.stepTitle"), QStringLiteral("Create an API key, then copy it"));
    EXPECT_EQ(text("connect.stepDetail"), QStringLiteral("Come back here and tap Paste."));
    EXPECT_EQ(connect->overlay()->fingerOpacity(), 0);
    EXPECT_FALSE(connect->overlay()->showsChip());
    savePicture(page.get(), QStringLiteral("setup-connect-still"));
}

TEST_F(SetupPage, EveryGuideTargetIsMeasuredWhereItIsDrawn)
{
    builder->preview(SetupScreen::connect(), std::nullopt, std::nullopt);
    open();
    auto* connect = find<ConnectScreen>("setup.connect");
    auto* card = find<KeyGuideCard>("keyGuide.card");
    const GuideSpotMap& spots = connect->spots().spots();
    // All seven guide targets must be measured. A missing spot would read as an empty rect from
    // value() and put the finger at the origin.
    for (const GuideSpot spot : { GuideSpot::api, GuideSpot::v4, GuideSpot::v6, GuideSpot::create, GuideSpot::copy,
             GuideSpot::key, GuideSpot::field }) {
        EXPECT_TRUE(spots.contains(spot)) << static_cast<int>(spot);
    }
    const QRectF cardRect(card->geometry());
    // The dialog is up in the still picture: its parts lie inside the card.
    for (const GuideSpot spot :
        { GuideSpot::api, GuideSpot::v4, GuideSpot::v6, GuideSpot::create, GuideSpot::copy, GuideSpot::key }) {
        // QRectF::contains with a rect is true only when the whole spot lies inside the card.
        EXPECT_TRUE(cardRect.contains(spots.value(spot))) << static_cast<int>(spot);
    }
    EXPECT_EQ(spots.value(GuideSpot::field), QRectF(find<QWidget>("connect.keyRow")->geometry()));
    EXPECT_LT(spots.value(GuideSpot::api).top(), spots.value(GuideSpot::v4).top());
    EXPECT_LT(spots.value(GuideSpot::v4).top(), spots.value(GuideSpot::v6).top());
    // The API checkbox's spot is 15 by 15.
    EXPECT_EQ(spots.value(GuideSpot::api).size(), QSizeF(15, 15));
    // The overlay covers the whole screen, so a spot is also its place there.
    EXPECT_EQ(connect->overlay()->geometry(), connect->rect());

    // With the dialog down, its parts are measured below the card, where they are clipped away.
    page->guide().cancel();
    ScopedMotion motion(false);
    page->guide().play(false);
    time.advance(0);
    EXPECT_GT(connect->spots().spots().value(GuideSpot::copy).top(), cardRect.bottom());
    EXPECT_GT(connect->spots().spots().value(GuideSpot::key).top(), cardRect.bottom());
}

// The guide's card is dark in both appearances: the "Create API Key" label must be bright on it
// in both, not take the page's text colour (near-black in the light appearance).
TEST_F(SetupPage, TheCreateButtonReadsInBothAppearances)
{
    builder->preview(SetupScreen::connect(), std::nullopt, std::nullopt);
    for (const auto appearance : { Theme::Appearance::Light, Theme::Appearance::Dark }) {
        Theme::apply(appearance);
        open();
        // Early in a cycle, once the dialog has slid down off the button.
        page->guide().cancel();
        ScopedMotion motion(false);
        page->guide().play(false);
        time.advance(500);
        auto* card = find<KeyGuideCard>("keyGuide.card");
        const QImage image = grab(card);
        // Inside the border, the label's strokes are the only bright pixels.
        const QRect label = card->spots().value(GuideSpot::create).toAlignedRect().adjusted(2, 2, -2, -2);
        int bright = 0;
        for (int y = label.top(); y <= label.bottom(); ++y) {
            for (int x = label.left(); x <= label.right(); ++x) {
                bright += image.pixelColor(x, y).lightness() > 180 ? 1 : 0;
            }
        }
        // More than 40 pixels brighter than 180 lightness means the label is drawn in a bright
        // ink, not the page's near-black text colour.
        EXPECT_GT(bright, 40) << (appearance == Theme::Appearance::Light ? "light" : "dark");
        // The label ends in a full-width plus: in its last em, a cross as tall as it is wide with
        // a bright middle and dark corners (a missing glyph's box would light them).
        const QRect cell(label.right() - 5 - 10, label.top(), 11, label.height());
        QRect cross;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                if (image.pixelColor(x, y).lightness() > 100) {
                    // Grows the bounding box of every pixel brighter than 100, so cross ends up as
                    // the extent of the plus glyph's strokes.
                    cross |= QRect(x, y, 1, 1);
                }
            }
        }
        ASSERT_FALSE(cross.isEmpty());
        EXPECT_GE(cross.width(), 5);
        // A square to within one pixel. The centre must be bright, and the four corners of the box
        // dark, as a plus is and a filled replacement box is not.
        EXPECT_LE(std::abs(cross.width() - cross.height()), 1);
        EXPECT_GT(image.pixelColor(cross.center()).lightness(), 180);
        for (const QPoint corner : { cross.topLeft(), cross.topRight(), cross.bottomLeft(), cross.bottomRight() }) {
            EXPECT_LE(image.pixelColor(corner).lightness(), 100);
        }
        savePicture(card,
            QStringLiteral("key-guide-card-")
                + QLatin1String(appearance == Theme::Appearance::Light ? "light" : "dark"));
        page.reset();
    }
    // Puts the light appearance back, so that tests after this one don't start in dark.
    Theme::apply(Theme::Appearance::Light);
}

TEST_F(SetupPage, TheFingerTravelsToEachSpotAndTheChipFliesToTheKeyRow)
{
    ScopedMotion motion(false);
    builder->preview(SetupScreen::connect(), std::nullopt, std::nullopt);
    open();
    auto* connect = find<ConnectScreen>("setup.connect");
    KeyGuideOverlay* overlay = connect->overlay();
    const GuideSpotMap& spots = connect->spots().spots();
    // Resting place: 10 left of and 30 below the create button's bottom-right corner.
    EXPECT_EQ(overlay->fingerCentre(), spots.value(GuideSpot::create).bottomRight() + QPointF(-10, 30));
    // 500 + 650 = 1150 ms into the cycle, when the finger has arrived over the API checkbox at
    // full opacity.
    time.advance(500 + 650);
    EXPECT_EQ(overlay->fingerCentre(), spots.value(GuideSpot::api).center());
    EXPECT_DOUBLE_EQ(overlay->fingerOpacity(), 1.0);
    // Brings the time to 1250 ms, which is 50 ms past 1200, when the finger is pressed down and
    // the ripple is centred on the same spot.
    time.advance(1200 - 1150 + 50);
    EXPECT_LT(overlay->fingerScale(), 1.0);
    EXPECT_TRUE(overlay->showsRipple());
    EXPECT_EQ(overlay->rippleCentre(), spots.value(GuideSpot::api).center());
    savePicture(page.get(), QStringLiteral("setup-connect-tap"));
    // Moves to 7460 ms whatever the time now is. By then the copied key's chip is flying and
    // starts from the key spot's centre.
    time.advance(7450 - time.now() + 10);
    ASSERT_TRUE(overlay->showsChip());
    EXPECT_EQ(overlay->chipCentre(), connect->spots().spots().value(GuideSpot::key).center());
    savePicture(page.get(), QStringLiteral("setup-connect-flying"));
    // At 8300 ms the chip lands 80 pixels into the key field at scale 0.92. The masked key appears
    // at this same moment (see TheMaskedKeyFollowsTheGuide).
    time.advance(8300 - time.now());
    const QRectF field = spots.value(GuideSpot::field);
    EXPECT_EQ(overlay->chipCentre(), QPointF(field.left() + 80, field.center().y()));
    EXPECT_NEAR(overlay->chipScale(), 0.92, 1e-9);
    // At 8600 ms the chip is gone.
    time.advance(300);
    EXPECT_FALSE(overlay->showsChip());
}

TEST_F(SetupPage, CancelClosesTheKeyEntry)
{
    builder->begin();
    settleAll();
    open();
    // Cancel on the connect screen closes the set-up entirely: the builder has no screen.
    press("connect.cancel");
    EXPECT_FALSE(builder->screen().has_value());
}

TEST_F(SetupPage, StepRowFollowsTheGuide)
{
    ScopedMotion motion(false);
    builder->preview(SetupScreen::connect(), std::nullopt, std::nullopt);
    open();
    EXPECT_EQ(text("connect.stepTitle"), QStringLiteral("Turn on API access"));
    const int height = find<QWidget>("connect.stepRow")->height();
    // The row's height is read at step 1 and must stay the same at step 2, whose text is longer,
    // so that the screen doesn't jump as the guide moves on.
    EXPECT_EQ(height, 32);
    // 1830 + 250 = 2080 ms into the cycle, which falls in step 2.
    time.advance(1830 + 250);
    EXPECT_EQ(text("connect.stepTitle"), QStringLiteral("Turn on Any IPv4 and Any IPv6"));
    EXPECT_EQ(text("connect.stepDetail"), QStringLiteral("Both, or Vultr turns the app away."));
    EXPECT_EQ(find<QWidget>("connect.stepRow")->height(), height);
    // Step 2: the first two dashes bright, the third faint.
    const QImage row = grab(find<QWidget>("connect.stepDashes"));
    const QColor ink = Theme::primary(page.get());
    const QColor background = page->palette().color(QPalette::Window);
    EXPECT_TRUE(near(row.pixelColor(6, 8), over(Theme::faded(ink, 0.9), background), 6));
    EXPECT_TRUE(near(row.pixelColor(22, 8), over(Theme::faded(ink, 0.9), background), 6));
    EXPECT_TRUE(near(row.pixelColor(38, 8), over(Theme::faded(ink, 0.15), background), 6));
}

// --- checking and confirm ---------------------------------------------------------------------

TEST_F(SetupPage, CheckingScreenCancels)
{
    builder->preview(SetupScreen::checkingKey(), std::nullopt, std::nullopt);
    open();
    EXPECT_EQ(page->shownKind(), SetupScreen::Kind::checkingKey);
    EXPECT_EQ(text("checking.text"), QStringLiteral("Checking your Vultr account\u2026"));
    savePicture(page.get(), QStringLiteral("setup-checking"));
    press("checking.cancel");
    EXPECT_FALSE(builder->screen().has_value());
}

TEST_F(SetupPage, ConfirmScreenLineButtonAndTheGrid)
{
    rig.times = { { QStringLiteral("nrt"), 40.0 }, { QStringLiteral("sgp"), 80.0 } };
    rig.toConfirm(*builder);
    ASSERT_TRUE(builder->screen() && builder->screen()->region());
    open();
    const Region chosen = *builder->screen()->region();
    // Not a replacement, so the line has the plain "title · price" form, using the builder's price
    // for the chosen region.
    EXPECT_EQ(text("confirm.line"), SetupView::confirmLine(chosen, false, false, builder->price(chosen)));
    EXPECT_TRUE(text("confirm.line").startsWith(chosen.title() + QStringLiteral(" \u00B7 ")));
    EXPECT_EQ(find<QAbstractButton>("confirm.build")->text(), QStringLiteral("Build My Server"));
    EXPECT_FALSE(shows("confirm.paused"));
    savePicture(page.get(), QStringLiteral("setup-confirm"));

    // Choosing another region on the builder changes the line after the next refresh.
    builder->choose(region("sgp"));
    settleAll();
    EXPECT_TRUE(text("confirm.line").startsWith(region("sgp").title()));

    // Building takes the region chosen last, which is sgp, not the first one.
    press("confirm.build");
    EXPECT_EQ(builder->screen(), SetupScreen::building());
    EXPECT_EQ(page->shownKind(), SetupScreen::Kind::building);
    ASSERT_TRUE(builder->job().has_value());
    EXPECT_EQ(builder->job()->region.id, QStringLiteral("sgp"));
}

TEST_F(SetupPage, ConfirmScreenForAReplacement)
{
    // Passing a server id as the third argument makes this a replacement, so the button reads
    // "Replace Server" and the line takes the replacement wording.
    builder->preview(SetupScreen::confirm(region("nrt")), std::nullopt, QStringLiteral("old-instance"));
    open();
    EXPECT_EQ(find<QAbstractButton>("confirm.build")->text(), QStringLiteral("Replace Server"));
    EXPECT_TRUE(text("confirm.line").contains(QStringLiteral(": a new server with a new address, ")));
    savePicture(page.get(), QStringLiteral("setup-confirm-replace"));
}

TEST_F(SetupPage, ConfirmScreenCancels)
{
    rig.toConfirm(*builder);
    open();
    press("confirm.cancel");
    EXPECT_FALSE(builder->screen().has_value());
}

// --- building ----------------------------------------------------------------------------------

TEST_F(SetupPage, BuildingFiguresMoveOnTheClockEveryHalfSecond)
{
    // The start-up stage began 30 seconds ago on the manual clock.
    builder->preview(SetupScreen::building(), job(BuildStage::startUp, 30), std::nullopt);
    open();
    EXPECT_EQ(text("building.title"), QStringLiteral("Building your server in Tokyo"));
    auto* bar = find<QProgressBar>("building.bar");
    // The bar's value is in thousandths: 181 here shows 18.1% done.
    EXPECT_NEAR(bar->value() / 1000.0, 0.181, 0.001);
    EXPECT_EQ(text("building.remaining"), QStringLiteral("About 3 minutes left"));
    EXPECT_EQ(text("building.step"), builder->job()->stepText());
    savePicture(page.get(), QStringLiteral("setup-building"));

    // Time passes without any change of the builder: the next tick shows it.
    const int before = bar->value();
    // Moving only the builder's clock changes nothing on screen until the page's half-second tick.
    // It comes at 500 ms of animation time, not 499.
    clock.advance(std::chrono::seconds(60));
    time.advance(499);
    EXPECT_EQ(bar->value(), before);
    time.advance(1);
    EXPECT_GT(bar->value(), before);
    EXPECT_EQ(text("building.remaining"), BuildProgress::remainingText(builder->job()->remaining(clock.now())));
}

TEST_F(SetupPage, TheTimeLeftIsNeverCut)
{
    builder->preview(SetupScreen::building(), job(BuildStage::startUp, 30), std::nullopt);
    open();
    auto* remaining = find<PlainLabel>("building.remaining");
    // shownLines() holding just the full text means the remaining time is neither wrapped nor
    // elided.
    EXPECT_EQ(remaining->shownLines(), QStringList { remaining->text() });
    // Longer, then shorter again.
    for (const BuildJob& next : { job(BuildStage::test, 100), job(BuildStage::startUp, 30) }) {
        builder->preview(SetupScreen::building(), next, std::nullopt);
        settleAll();
        EXPECT_EQ(remaining->shownLines(), QStringList { remaining->text() });
    }
}

TEST_F(SetupPage, BuildingStageIconsAndTitleColours)
{
    BuildJob replacing = job(BuildStage::install);
    replacing.replacing = QStringLiteral("old");
    builder->preview(SetupScreen::building(), replacing, QStringLiteral("old"));
    open();
    EXPECT_EQ(text("building.title"), QStringLiteral("Building a new server in Tokyo"));
    // Icons 0 to 3 stand for create, startUp, install and test. With install current, the first
    // two are done, install is running and test is waiting.
    EXPECT_EQ(find<StageIcon>("building.icon.0")->mark(), StageIcon::Mark::done);
    EXPECT_EQ(find<StageIcon>("building.icon.1")->mark(), StageIcon::Mark::done);
    EXPECT_EQ(find<StageIcon>("building.icon.2")->mark(), StageIcon::Mark::running);
    EXPECT_EQ(find<StageIcon>("building.icon.3")->mark(), StageIcon::Mark::waiting);
    // Titles of done and running stages take the primary ink, and waiting ones the secondary.
    EXPECT_EQ(find<PlainLabel>("building.stage.0")->ink(), Ink::primary());
    EXPECT_EQ(find<PlainLabel>("building.stage.2")->ink(), Ink::primary());
    EXPECT_EQ(find<PlainLabel>("building.stage.3")->ink(), Ink::secondary());
    // The finished stage's disc is the accent colour (its check is white).
    auto* done = find<StageIcon>("building.icon.0");
    const QImage icon = grab(done);
    const QColor accent = Theme::accent(done);
    bool sawAccent = false;
    bool sawWhite = false;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            // A tolerance of 8 allows for antialiasing. One pixel near each colour anywhere in the
            // icon is enough.
            sawAccent = sawAccent || near(icon.pixelColor(x, y), accent, 8);
            sawWhite = sawWhite || near(icon.pixelColor(x, y), Qt::white, 8);
        }
    }
    EXPECT_TRUE(sawAccent);
    EXPECT_TRUE(sawWhite);
}

TEST_F(SetupPage, AnInstallerLabelIsPlainTextOnOneLine)
{
    BuildJob j = job(BuildStage::install);
    j.installStep = 2;
    // The markup must come through as literal text, and the long label must be cut to a single
    // line rather than wrap.
    j.installLabel = QStringLiteral("<b>Installing</b> a very long step label that goes on and on and on and on and "
                                    "on and on and on and on past the end of the row");
    builder->preview(SetupScreen::building(), j, std::nullopt);
    open();
    auto* step = find<PlainLabel>("building.step");
    EXPECT_EQ(step->text(), j.stepText());
    EXPECT_EQ(step->shownLines().size(), 1);
    EXPECT_TRUE(step->shownLines().first().startsWith(QStringLiteral("<b>Installing</b>")));
}

TEST_F(SetupPage, CancelOnlyAsksAndDeleteItStops)
{
    rig.toConfirm(*builder);
    open();
    press("confirm.build");
    ASSERT_EQ(builder->screen(), SetupScreen::building());
    // The question is hidden until cancel is pressed. Pressing cancel only sets confirmingCancel;
    // the job and the building screen stay.
    EXPECT_TRUE(shows("building.cancel"));
    EXPECT_FALSE(shows("building.question"));
    press("building.cancel");
    EXPECT_TRUE(builder->confirmingCancel());
    EXPECT_EQ(builder->screen(), SetupScreen::building());
    EXPECT_TRUE(shows("building.question"));
    EXPECT_EQ(text("building.question"), QStringLiteral("Stop and delete the half-built server?"));
    savePicture(page.get(), QStringLiteral("setup-building-cancel"));
    // Keep clears the question and the job carries on. Delete, after cancel is asked again, ends
    // both the job and the set-up screen.
    press("building.keep");
    EXPECT_FALSE(builder->confirmingCancel());
    EXPECT_TRUE(builder->job().has_value());
    press("building.cancel");
    press("building.delete");
    EXPECT_FALSE(builder->confirmingCancel());
    EXPECT_FALSE(builder->job().has_value());
    EXPECT_FALSE(builder->screen().has_value());
}

TEST_F(SetupPage, NoCancelWhileTesting)
{
    builder->preview(SetupScreen::building(), job(BuildStage::test), std::nullopt);
    open();
    // During the test stage the whole cancel row is hidden.
    EXPECT_FALSE(shows("building.cancelRow"));
}

TEST_F(SetupPage, BuildingWithoutAJobShowsNothing)
{
    // A building screen without a job hides the title and the bar instead of showing empty
    // figures.
    builder->preview(SetupScreen::building(), std::nullopt, std::nullopt);
    open();
    EXPECT_FALSE(shows("building.title"));
    EXPECT_FALSE(shows("building.bar"));
}

// --- problems ----------------------------------------------------------------------------------

TEST_F(SetupPage, ProblemButtonsInOrderTheFirstProminent)
{
    // The message holds markup and must be shown unchanged. Each action's button is named
    // "problem." followed by the action's name.
    BuildProblem problem { QStringLiteral("Vultr refused the key <i>today</i>."),
        { BuildProblem::Action::getAPIKey, BuildProblem::Action::cancel }, BuildProblem::Retry::restart };
    builder->preview(SetupScreen::problem(problem), std::nullopt, std::nullopt);
    open();
    EXPECT_EQ(text("problem.message"), problem.message);
    auto* first = find<PanelButton>("problem.getAPIKey");
    auto* second = find<PanelButton>("problem.cancel");
    EXPECT_EQ(first->text(), QStringLiteral("Get API Key"));
    EXPECT_EQ(first->style(), PanelButton::Style::Prominent);
    EXPECT_EQ(second->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(second->style(), PanelButton::Style::Bordered);
    // The first action is the prominent one and the rest are bordered. They are laid out left to
    // right in the order given, and the last sits within 2 pixels of the panel's right edge.
    EXPECT_LT(first->x(), second->x());
    // Both at the right end of the row.
    EXPECT_NEAR(second->geometry().right(), find<QWidget>("setup.problem")->width() - 1, 2);
    savePicture(page.get(), QStringLiteral("setup-problem"));
}

struct LabelRow
{
    const char* name;
    BuildProblem::Action action;
    const char* label;
};

void PrintTo(const LabelRow& row, std::ostream* out)
{
    *out << row.name;
}

class ProblemLabels : public ::testing::TestWithParam<LabelRow>
{
};

TEST_P(ProblemLabels, EachActionHasItsLabel)
{
    // Every action has a fixed label; dismiss reads "OK".
    EXPECT_EQ(SetupView::label(GetParam().action), QString::fromUtf8(GetParam().label));
}

INSTANTIATE_TEST_SUITE_P(SetupView, ProblemLabels,
    ::testing::Values(LabelRow { "tryAgain", BuildProblem::Action::tryAgain, "Try Again" },
        LabelRow { "cancel", BuildProblem::Action::cancel, "Cancel" },
        LabelRow { "deleteServer", BuildProblem::Action::deleteServer, "Delete Server" },
        LabelRow { "copyDetails", BuildProblem::Action::copyDetails, "Copy Details" },
        LabelRow { "openBilling", BuildProblem::Action::openBilling, "Open Billing" },
        LabelRow { "getAPIKey", BuildProblem::Action::getAPIKey, "Get API Key" },
        LabelRow { "tryAnotherLocation", BuildProblem::Action::tryAnotherLocation, "Try Another Location" },
        LabelRow { "dismiss", BuildProblem::Action::dismiss, "OK" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupPage, ProviderPagesOpenBeforeTheBuilderActs)
{
    BuildProblem problem { QStringLiteral("Add a payment method."),
        { BuildProblem::Action::openBilling, BuildProblem::Action::getAPIKey }, BuildProblem::Retry::resume };
    builder->preview(SetupScreen::problem(problem), std::nullopt, std::nullopt);
    open();
    // Each provider button opens its own page, billing first and then the API settings. Counts are
    // asserted before at() as elsewhere.
    press("problem.openBilling");
    ASSERT_EQ(browser.opened().size(), 1);
    EXPECT_EQ(browser.opened().at(0), Vultr::billingURL(build));
    press("problem.getAPIKey");
    ASSERT_EQ(browser.opened().size(), 2);
    EXPECT_EQ(browser.opened().at(1), Vultr::apiSettingsURL(build));
}

TEST_F(SetupPage, CopyDetailsPutsTheBuildersTextOnTheClipboardAndStays)
{
    BuildProblem problem { QStringLiteral("The set-up stalled."),
        { BuildProblem::Action::tryAgain, BuildProblem::Action::copyDetails }, BuildProblem::Retry::resume };
    builder->preview(SetupScreen::problem(problem), job(BuildStage::install), std::nullopt);
    open();
    press("problem.copyDetails");
    // Copying finishes asynchronously, so the test waits up to 5 seconds for the write. Exactly
    // one non-empty text must arrive, and the problem screen stays up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !clipboard.written().isEmpty(); }, 5000));
    ASSERT_EQ(clipboard.written().size(), 1);
    EXPECT_FALSE(clipboard.written().first().isEmpty());
    EXPECT_EQ(builder->screen(), SetupScreen::problem(problem));
}

TEST_F(SetupPage, CopyDetailsFinishesAfterThePageHasGone)
{
    BuildProblem problem { QStringLiteral("The set-up stalled."), { BuildProblem::Action::copyDetails },
        BuildProblem::Retry::resume };
    builder->preview(SetupScreen::problem(problem), job(BuildStage::install), std::nullopt);
    open();
    // The page is destroyed straight after the click. The clipboard write must still arrive, so
    // the copy doesn't depend on the page staying alive.
    find<QAbstractButton>("problem.copyDetails")->click();
    page.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !clipboard.written().isEmpty(); }, 5000));
}

TEST_F(SetupPage, ARealProblemsButtonsDriveTheBuilder)
{
    // Only the next availablePlans call fails, so toConfirm ends on a problem screen and the retry
    // below succeeds.
    rig.api->failNext(QStringLiteral("availablePlans"), VultrError::unreachable(), 1);
    rig.toConfirm(*builder);
    ASSERT_TRUE(builder->screen() && builder->screen()->buildProblem()) << "no problem shown";
    open();
    EXPECT_EQ(page->shownKind(), SetupScreen::Kind::problem);
    // Try Again checks the key again, and this time the locations come.
    press("problem.tryAgain");
    ASSERT_TRUE(builder->screen().has_value());
    EXPECT_EQ(builder->screen()->kind(), SetupScreen::Kind::confirm);
    EXPECT_EQ(page->shownKind(), SetupScreen::Kind::confirm);

    rig.api->failNext(QStringLiteral("availablePlans"), VultrError::unreachable(), 1);
    // close() clears the builder, so that a second toConfirm runs from the start and hits the
    // freshly armed failure.
    builder->close();
    rig.toConfirm(*builder);
    settleAll();
    ASSERT_EQ(page->shownKind(), SetupScreen::Kind::problem);
    press("problem.cancel");
    EXPECT_FALSE(builder->screen().has_value());
}
