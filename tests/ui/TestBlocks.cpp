// The panel's building blocks, drawn in the offscreen harness: the sizes, colours, hit areas,
// animations, tooltips and accessible names they promise.
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "ui/GearButton.h"
#include "ui/HoverButton.h"
#include "ui/ItemRow.h"
#include "ui/MenuItem.h"
#include "ui/NoticeCard.h"
#include "ui/PlainLabel.h"
#include "ui/SectionHeader.h"
#include "ui/SimpleGlobe.h"
#include "ui/SymbolLabel.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace WidgetHarness;

// Names the row in test output by its text.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << text.toStdString();
}

namespace {

// The character a cut line is expected to end with.
const QChar ellipsis(0x2026);

// The light theme's window colour, the background every pixel check expects outside a fill.
QColor window()
{
    return Theme::palette(Theme::Appearance::Light).color(QPalette::Window);
}

// Blends primary at the given opacity over the window colour, giving the opaque colour a
// translucent fill should show; hover fills use 0.10.
QColor primaryAt(qreal opacity)
{
    return over(Theme::faded(Theme::primary(Theme::palette(Theme::Appearance::Light)), opacity), window());
}

// The light theme's accent colour, used for active badges and the update dot.
QColor accent()
{
    return Theme::accent(Theme::palette(Theme::Appearance::Light));
}

// Compares with near so a small rounding difference passes, and on failure prints both colours as
// hexadecimal ARGB.
#define EXPECT_COLOUR(actual, expected)                                                                                \
    EXPECT_TRUE(near((actual), (expected))) << "got " << (actual).name(QColor::HexArgb).toStdString() << ", wanted "   \
                                            << (expected).name(QColor::HexArgb).toStdString()

} // namespace

// --- the globe ----------------------------------------------------------------------------------

TEST(SimpleGlobe, OutlineMeridianAndEquatorFitTheRectangle)
{
    // The path holds three subpaths in order: outline, meridian, equator. The second argument is
    // the line width, which the equator inset follows.
    const QPainterPath path = simpleGlobePath(QRectF(0, 0, 15, 15), 1.3);
    const QList<QPolygonF> parts = path.toSubpathPolygons();
    ASSERT_EQ(parts.size(), 3);

    // Compares each edge to within 1e-6, since the path is built from floating-point arithmetic.
    const auto expectRect = [](const QRectF& actual, const QRectF& wanted) {
        EXPECT_NEAR(actual.left(), wanted.left(), 1e-6);
        EXPECT_NEAR(actual.top(), wanted.top(), 1e-6);
        EXPECT_NEAR(actual.width(), wanted.width(), 1e-6);
        EXPECT_NEAR(actual.height(), wanted.height(), 1e-6);
    };
    expectRect(parts.at(0).boundingRect(), QRectF(0, 0, 15, 15));
    // The meridian: inset 0.27 of the width on each side, 6.9 wide.
    expectRect(parts.at(1).boundingRect(), QRectF(4.05, 0, 6.9, 15));
    // The equator stops half a line width inside the outline.
    ASSERT_EQ(parts.at(2).size(), 2);
    // Half of the 1.3 line width is 0.65, so the equator runs from 0.65 to 15 − 0.65 = 14.35 at
    // half the height, 7.5.
    EXPECT_NEAR(parts.at(2).at(0).x(), 0.65, 1e-6);
    EXPECT_NEAR(parts.at(2).at(0).y(), 7.5, 1e-6);
    EXPECT_NEAR(parts.at(2).at(1).x(), 14.35, 1e-6);
    EXPECT_NEAR(parts.at(2).at(1).y(), 7.5, 1e-6);
}

TEST(SimpleGlobe, FollowsAnOffsetRectangle)
{
    // Worked on a 30 by 20 rectangle with line width 2: meridian left 100 + 30 × 0.27 = 108.1,
    // equator start 100 + 2/2 = 101, equator height 50 + 20/2 = 60.
    const QList<QPolygonF> parts = simpleGlobePath(QRectF(100, 50, 30, 20), 2).toSubpathPolygons();
    ASSERT_EQ(parts.size(), 3);
    EXPECT_NEAR(parts.at(1).boundingRect().left(), 100 + 8.1, 1e-6);
    EXPECT_NEAR(parts.at(2).at(0).x(), 101, 1e-6);
    EXPECT_NEAR(parts.at(2).at(1).y(), 60, 1e-6);
}

// --- section header ---------------------------------------------------------------------------

TEST(SectionHeader, SecondaryCaptionWithItsPadding)
{
    SectionHeader header(QStringLiteral("Status"));
    show(&header, 320);
    auto* title = header.findChild<PlainLabel*>(QStringLiteral("sectionHeader.title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Status"));
    // Ten pixels above the caption and 14 on each side, which gives 320 − 28.
    EXPECT_EQ(title->geometry().topLeft(), QPoint(14, 10));
    EXPECT_EQ(title->geometry().width(), 320 - 28);
    // Header height is the 10-pixel top padding plus the caption plus 4 below.
    EXPECT_EQ(header.height(), 10 + title->height() + 4);
    EXPECT_EQ(title->font().pixelSize(), 12);
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);
    EXPECT_EQ(title->ink(), Ink::secondary());
}

// --- item row ---------------------------------------------------------------------------------

TEST(ItemRow, ActiveAndInactiveBadges)
{
    // The row takes a badge symbol, whether it is active, a title, and an optional detail line.
    ItemRow active(ItemRow::simpleGlobe, true, QStringLiteral("All Traffic"), QStringLiteral("Everything"));
    ItemRow inactive(QStringLiteral("server.rack"), false, QStringLiteral("Tokyo"), std::nullopt);
    show(&active, 292);
    show(&inactive, 292);
    for (ItemRow* row : { &active, &inactive }) {
        // Active or not, each badge is a 26-pixel square flush with the row's left edge.
        EXPECT_EQ(row->badgeGeometry().size(), QSize(26, 26));
        EXPECT_EQ(row->badgeGeometry().left(), 0);
    }
    // A point inside the disc and clear of the glyph.
    const QPoint inDisc(3, 13);
    // An active badge fills with accent; an inactive one fills with primary at 10 percent.
    EXPECT_COLOUR(pixel(&active, active.badgeGeometry().topLeft() + inDisc), accent());
    EXPECT_COLOUR(pixel(&inactive, inactive.badgeGeometry().topLeft() + inDisc), primaryAt(0.10));
    // Outside the disc's corner: the window.
    EXPECT_COLOUR(pixel(&active, active.badgeGeometry().topLeft() + QPoint(1, 1)), window());
}

TEST(ItemRow, TitleAndDetailLines)
{
    ItemRow row(QStringLiteral("server.rack"), true, QStringLiteral("Tokyo"), std::nullopt);
    show(&row, 292);
    auto* title = row.findChild<PlainLabel*>(QStringLiteral("itemRow.title"));
    auto* detail = row.findChild<PlainLabel*>(QStringLiteral("itemRow.detail"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(title->font().pixelSize(), 13);
    EXPECT_EQ(detail->font().pixelSize(), 11);
    EXPECT_EQ(detail->ink(), Ink::secondary());
    // No detail: one line, the row as high as its badge and padding.
    EXPECT_FALSE(row.detail().has_value());
    EXPECT_FALSE(detail->isVisible());
    // With the detail hidden, the row is 4 + 26 + 4 = 34 high, and the title starts 10 past the
    // 26-pixel badge, at 36.
    EXPECT_EQ(row.height(), 4 + 26 + 4);
    EXPECT_EQ(title->geometry().left(), 26 + 10);

    row.setDetail(QStringLiteral("A server address that is far too long to fit on one line of the row, and "
                                 "then goes on for a second and a third line of text"));
    // Shown again so the new detail is laid out and wrapped at the row's width.
    show(&row, 292);
    EXPECT_TRUE(detail->isVisible());
    const QStringList lines = detail->shownLines();
    // The detail stops at two lines and ends the second with the ellipsis.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(ellipsis));
    // bottom() is inclusive, hence the − 1; this leaves a one-pixel gap between title and detail.
    EXPECT_EQ(detail->geometry().top() - title->geometry().bottom() - 1, 1);
}

TEST(ItemRow, CheckmarkOnlyWhenChecked)
{
    // The fifth argument marks the row checked.
    ItemRow row(QStringLiteral("arrow.triangle.branch"), true, QStringLiteral("Smart"),
        QStringLiteral("China sites and Apple go direct"), true);
    show(&row, 292);
    auto* check = row.findChild<SymbolLabel*>(QStringLiteral("itemRow.check"));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isVisible());
    EXPECT_EQ(check->symbol(), QStringLiteral("checkmark"));
    // 291 is the last pixel column of a 292-wide row, so the checkmark sits flush right.
    EXPECT_EQ(check->geometry().right(), 291);
    row.setChecked(false);
    EXPECT_FALSE(check->isVisible());
}

// Run once for each badge symbol listed in INSTANTIATE_TEST_SUITE_P.
class ItemRowGlyphs : public ::testing::TestWithParam<QString>
{
};

TEST_P(ItemRowGlyphs, DrawsAGlyphOnTheBadge)
{
    ItemRow row(GetParam(), true, QStringLiteral("Row"), std::nullopt);
    show(&row, 292);
    const QImage picture = grab(&row);
    const QRect badge = row.badgeGeometry();
    // Counts pixels in the badge, inset 6 on each side, that differ from the accent by more than
    // 8. A 26-pixel badge leaves 14 × 14 = 196 pixels, and more than 12 of them must show a glyph.
    int glyph = 0;
    for (int y = badge.top() + 6; y <= badge.bottom() - 6; ++y) {
        for (int x = badge.left() + 6; x <= badge.right() - 6; ++x) {
            glyph += near(picture.pixelColor(x, y), accent(), 8) ? 0 : 1;
        }
    }
    EXPECT_GT(glyph, 12);
}

INSTANTIATE_TEST_SUITE_P(Icons, ItemRowGlyphs,
    ::testing::Values(
        QStringLiteral("simple-globe"), QStringLiteral("server.rack"), QStringLiteral("arrow.triangle.branch")),
    [](const ::testing::TestParamInfo<QString>& info) {
        // Test names may not contain '.' or '-', so both become '_'; "server.rack" becomes
        // server_rack.
        QString name = info.param;
        return name.replace(QLatin1Char('.'), QLatin1Char('_'))
            .replace(QLatin1Char('-'), QLatin1Char('_'))
            .toStdString();
    });

// --- hover button and menu item ---------------------------------------------------------------

TEST(HoverButton, HoverFillComesAndGoesInTheVeryNextFrame)
{
    // Motion on: the fill must not animate even then.
    ManualTimeSource time;
    ScopedMotion motion;
    HoverButton button(new ItemRow(QStringLiteral("server.rack"), false, QStringLiteral("Tokyo"), std::nullopt));
    show(&button, 300);
    // x = 8 is inside the target, which starts 5 pixels in.
    const QPoint inFill(8, button.height() / 2);
    EXPECT_COLOUR(pixel(&button, inFill), window());

    enter(&button, QPoint(150, button.height() / 2));
    EXPECT_TRUE(button.isHovering());
    // The fill appears at once, without any time advance.
    EXPECT_COLOUR(pixel(&button, inFill), primaryAt(0.10));
    // The 5-pixel room outside the button stays clear.
    EXPECT_COLOUR(pixel(&button, QPoint(2, button.height() / 2)), window());

    leave(&button);
    EXPECT_FALSE(button.isHovering());
    EXPECT_COLOUR(pixel(&button, inFill), window());
}

TEST(HoverButton, PaddingAroundTheLabelAndTheRoomOutside)
{
    auto* label = new PlainLabel(QStringLiteral("Import Server Profile…"));
    HoverButton button(label);
    show(&button, 300);
    // 5 pixels of room outside the target plus 9 of padding puts the label at x = 14, with 3
    // above.
    EXPECT_EQ(label->geometry().topLeft(), QPoint(5 + 9, 3));
    // The mirror of the left side: the last column, 299, less 5 and 9, is 285.
    EXPECT_EQ(label->geometry().right(), 300 - 1 - 5 - 9);
    EXPECT_EQ(button.height(), 3 + label->height() + 3);
    // The click and hover target is the width less 5 of room on each side: 300 − 10 = 290.
    EXPECT_EQ(button.targetRect(), QRect(5, 0, 290, button.height()));
    // Texts in the label default to 13 pixels.
    EXPECT_EQ(label->font().pixelSize(), 13);
}

TEST(HoverButton, TheWholePaddedRectangleTakesClicks)
{
    int clicks = 0;
    HoverButton button(new PlainLabel(QStringLiteral("Scan from iPhone…")), [&] { ++clicks; });
    show(&button, 300);
    const int h = button.height();
    // The target's corners, (5,0) and (5 + 290 − 1, h − 1), and two points inside must all click.
    for (const QPoint at : { QPoint(5, 0), QPoint(294, h - 1), QPoint(150, h / 2), QPoint(10, 1) }) {
        const int before = clicks;
        click(&button, at);
        EXPECT_EQ(clicks, before + 1) << at.x() << "," << at.y();
    }
    // x = 2 and x = 297 lie in the 5-pixel room on either side.
    for (const QPoint at : { QPoint(2, h / 2), QPoint(297, h / 2) }) {
        const int before = clicks;
        click(&button, at);
        EXPECT_EQ(clicks, before) << at.x() << "," << at.y();
    }
    // Nor does the room outside take hover.
    enter(&button, QPoint(2, h / 2));
    EXPECT_FALSE(button.isHovering());
    // One step inside the target starts the hover.
    move(&button, QPoint(6, h / 2));
    EXPECT_TRUE(button.isHovering());
}

TEST(HoverButton, DisabledTakesNoClicksAndShowsNoHover)
{
    int clicks = 0;
    HoverButton button(new PlainLabel(QStringLiteral("Row")), [&] { ++clicks; });
    show(&button, 300);
    // Disabled before any input, so neither the click nor the enter may reach the button.
    button.setEnabled(false);
    click(&button, QPoint(150, button.height() / 2));
    EXPECT_EQ(clicks, 0);
    enter(&button, QPoint(150, button.height() / 2));
    EXPECT_COLOUR(pixel(&button, QPoint(8, button.height() / 2)), window());
}

TEST(MenuItem, TitleAtTheLeadingEdgeRunsItsAction)
{
    int runs = 0;
    MenuItem item(QStringLiteral("Import Server Profile…"), [&] { ++runs; });
    show(&item, 320);
    auto* title = item.findChild<PlainLabel*>(QStringLiteral("menuItem.title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Import Server Profile…"));
    // The title starts 14 in and is 320 − 28 wide.
    EXPECT_EQ(title->geometry().left(), 14);
    EXPECT_EQ(title->width(), 320 - 28);
    EXPECT_EQ(item.accessibleName(), QStringLiteral("Import Server Profile…"));
    // The click lands far from the title's leading edge and still runs the action.
    click(&item, QPoint(300, item.height() / 2));
    EXPECT_EQ(runs, 1);

    // Setting a new title updates the accessible name as well.
    item.setTitle(QStringLiteral("Scan from iPhone…"));
    EXPECT_EQ(item.title(), QStringLiteral("Scan from iPhone…"));
    EXPECT_EQ(item.accessibleName(), QStringLiteral("Scan from iPhone…"));
}

// --- gear button --------------------------------------------------------------------------------

struct GearCase
{
    // Used as the test name through PrintTo and the instantiation's name generator.
    const char* name;
    bool expanded;
    // Whether the update dot is shown.
    bool badge;
    // The expected tooltip, compared after UTF-8 decoding.
    const char* toolTip;
};

void PrintTo(const GearCase& c, std::ostream* out)
{
    *out << c.name;
}

class GearStates : public ::testing::TestWithParam<GearCase>
{
};

TEST_P(GearStates, ToolTipTurnHighlightAndDot)
{
    const GearCase& c = GetParam();
    // Built already in the given state, so every value should be at its end point with no
    // animation run.
    GearButton gear(c.expanded, c.badge);
    show(&gear, 30);
    EXPECT_EQ(gear.size(), QSize(30, 30));
    EXPECT_EQ(gear.toolTip(), QString::fromUtf8(c.toolTip));
    EXPECT_EQ(gear.accessibleName(), QStringLiteral("Settings"));
    // Expanded means a quarter turn and full highlight; the dot's opacity follows the badge alone.
    EXPECT_DOUBLE_EQ(gear.rotation(), c.expanded ? 90.0 : 0.0);
    EXPECT_DOUBLE_EQ(gear.highlight(), c.expanded ? 1.0 : 0.0);
    EXPECT_DOUBLE_EQ(gear.dotOpacity(), c.badge ? 1.0 : 0.0);

    // The dot sits 4 in from the top-right corner; the disc behind shows while expanded.
    const QColor behind = c.expanded ? primaryAt(0.10) : window();
    // (22,7) lies on the dot; without a badge it shows whatever is behind.
    EXPECT_COLOUR(pixel(&gear, QPoint(22, 7)), c.badge ? accent() : behind);
    // (4,15) lies in the disc, clear of the gear and the dot.
    EXPECT_COLOUR(pixel(&gear, QPoint(4, 15)), behind);
}

// With a badge the update tooltip wins even when expanded.
INSTANTIATE_TEST_SUITE_P(States, GearStates,
    ::testing::Values(GearCase { "Plain", false, false, "Settings" },
        GearCase { "Expanded", true, false, "Hide settings" },
        GearCase { "UpdateReady", false, true, "Settings: an update is ready" },
        GearCase { "ExpandedWithUpdate", true, true, "Settings: an update is ready" }),
    [](const ::testing::TestParamInfo<GearCase>& info) { return std::string(info.param.name); });

TEST(GearButton, TurnsAQuarterOverAThirdOfASecond)
{
    ManualTimeSource time;
    ScopedMotion motion;
    GearButton gear(false, false);
    show(&gear, 30);
    // Nothing moves until time advances.
    gear.setExpanded(true);
    EXPECT_DOUBLE_EQ(gear.rotation(), 0.0);
    time.advance(165);
    // Halfway through the 330 ms turn (165 of 330), the rotation is about half of 90.
    EXPECT_NEAR(gear.rotation(), 45.0, 0.1);
    EXPECT_GT(gear.highlight(), 0.4);
    // At 329 ms the turn is still short of 90.
    time.advance(164);
    EXPECT_LT(gear.rotation(), 90.0);
    time.advance(1);
    // It lands exactly at 330 ms, and so does the highlight.
    EXPECT_DOUBLE_EQ(gear.rotation(), 90.0);
    EXPECT_DOUBLE_EQ(gear.highlight(), 1.0);
    EXPECT_EQ(gear.toolTip(), QStringLiteral("Hide settings"));

    gear.setExpanded(false);
    // Collapsing runs the same turn back to 0.
    time.advance(GearButton::turnDuration);
    EXPECT_DOUBLE_EQ(gear.rotation(), 0.0);
    EXPECT_DOUBLE_EQ(gear.highlight(), 0.0);
}

TEST(GearButton, HoverHighlightFadesAndTheDotFades)
{
    ManualTimeSource time;
    ScopedMotion motion;
    GearButton gear(false, false);
    show(&gear, 30);
    enter(&gear, QPoint(15, 15));
    EXPECT_TRUE(gear.isHovering());
    EXPECT_DOUBLE_EQ(gear.highlight(), 0.0);
    // 75 ms into the hover fade, the highlight is past half but not yet full.
    time.advance(75);
    EXPECT_GT(gear.highlight(), 0.5);
    EXPECT_LT(gear.highlight(), 1.0);
    // At 150 ms the fade is done.
    time.advance(75);
    EXPECT_DOUBLE_EQ(gear.highlight(), 1.0);
    leave(&gear);
    time.advance(GearButton::hoverDuration);
    EXPECT_DOUBLE_EQ(gear.highlight(), 0.0);

    gear.setBadge(true);
    EXPECT_EQ(gear.toolTip(), QStringLiteral("Settings: an update is ready"));
    // The dot fades in over 200 ms, past half at 100.
    time.advance(100);
    EXPECT_GT(gear.dotOpacity(), 0.5);
    EXPECT_LT(gear.dotOpacity(), 1.0);
    time.advance(100);
    EXPECT_DOUBLE_EQ(gear.dotOpacity(), 1.0);
    EXPECT_COLOUR(pixel(&gear, QPoint(22, 7)), accent());
}

TEST(GearButton, ReducedMotionShowsTheEndStatesAtOnce)
{
    ManualTimeSource time;
    // Without ScopedMotion motion is reduced, so every change jumps to its end state.
    GearButton gear(false, false);
    show(&gear, 30);
    gear.setExpanded(true);
    gear.setBadge(true);
    EXPECT_DOUBLE_EQ(gear.rotation(), 90.0);
    EXPECT_DOUBLE_EQ(gear.highlight(), 1.0);
    EXPECT_DOUBLE_EQ(gear.dotOpacity(), 1.0);
    // No animation frame was requested.
    EXPECT_FALSE(time.framesHeld());
}

TEST(GearButton, OnlyTheDiscTakesClicksAndHover)
{
    int clicks = 0;
    GearButton gear(false, false, [&] { ++clicks; });
    show(&gear, 30);
    click(&gear, QPoint(15, 15));
    // (15,1) is just inside the top of the 30-pixel disc.
    click(&gear, QPoint(15, 1));
    EXPECT_EQ(clicks, 2);
    // The corners lie outside the disc, so they take no click and start no hover.
    click(&gear, QPoint(1, 1));
    click(&gear, QPoint(28, 28));
    EXPECT_EQ(clicks, 2);
    enter(&gear, QPoint(1, 1));
    EXPECT_FALSE(gear.isHovering());
    move(&gear, QPoint(15, 15));
    EXPECT_TRUE(gear.isHovering());
}

// --- notice card --------------------------------------------------------------------------------

TEST(NoticeCard, WithoutActionsThereIsNoActionRow)
{
    // The card takes a symbol, a tint, a title, a detail and, optionally, an actions widget.
    NoticeCard card(QStringLiteral("wifi.exclamationmark"), Ink::named(Theme::Named::Blue),
        QStringLiteral("This Wi-Fi needs a sign-in"),
        QStringLiteral("Hotels, airports and cafés often ask you to sign in before anything works."));
    show(&card, 320);
    auto* title = card.findChild<PlainLabel*>(QStringLiteral("noticeCard.title"));
    auto* detail = card.findChild<PlainLabel*>(QStringLiteral("noticeCard.detail"));
    auto* symbol = card.findChild<SymbolLabel*>(QStringLiteral("noticeCard.symbol"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(detail, nullptr);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(card.actions(), nullptr);

    // The card is inset 14 on each side and 10 from the top, and runs to the widget's bottom.
    EXPECT_EQ(card.cardRect(), QRect(14, 10, 320 - 28, card.height() - 10));
    // The symbol sits 10 inside the card's top-left corner.
    EXPECT_EQ(symbol->geometry().topLeft(), QPoint(14 + 10, 10 + 10));
    EXPECT_EQ(symbol->width(), 26);
    // The title starts after the symbol: 14 + 10 + 26 + 10 = 60.
    EXPECT_EQ(title->geometry().topLeft(), QPoint(14 + 10 + 26 + 10, 10 + 10));
    // Six pixels between title and detail.
    EXPECT_EQ(detail->geometry().top() - title->geometry().bottom() - 1, 6);
    // The card ends 10 below the detail: no room kept for actions.
    EXPECT_EQ(card.cardRect().bottom() - detail->geometry().bottom(), 10);
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);
    EXPECT_EQ(detail->font().pixelSize(), 11);
}

TEST(NoticeCard, ActionsGoUnderTheDetail)
{
    auto* button = new QPushButton(QStringLiteral("Turn Off WARP"));
    NoticeCard card(QStringLiteral("exclamationmark.triangle.fill"), Ink::named(Theme::Named::Orange),
        QStringLiteral("WARP is blocking Skerrow"),
        QStringLiteral("Turn Cloudflare WARP off before switching Skerrow on."), button);
    show(&card, 320);
    auto* detail = card.findChild<PlainLabel*>(QStringLiteral("noticeCard.detail"));
    EXPECT_EQ(card.actions(), button);
    // The actions sit 6 below the detail, and the card ends 10 below them.
    EXPECT_EQ(button->geometry().top() - detail->geometry().bottom() - 1, 6);
    EXPECT_EQ(card.cardRect().bottom() - button->geometry().bottom(), 10);
    const int withActions = card.height();

    // Shown again so the card lays itself out without the action row.
    card.setActions(nullptr);
    show(&card, 320);
    EXPECT_EQ(card.cardRect().bottom() - detail->geometry().bottom(), 10);
    EXPECT_LT(card.height(), withActions);
}

TEST(NoticeCard, TheDetailWrapsAndIsNeverCut)
{
    const QString text = QStringLiteral(
        "Only one VPN can carry your traffic. Quit Some Very Long Corporate VPN Client Name and Skerrow connects. "
        "This sentence is here to make the text run over three lines of the card at least.");
    NoticeCard card(QStringLiteral("exclamationmark.triangle.fill"), Ink::named(Theme::Named::Orange),
        QStringLiteral("Another VPN is in the way"), text);
    show(&card, 320);
    auto* detail = card.findChild<PlainLabel*>(QStringLiteral("noticeCard.detail"));
    const QStringList lines = detail->shownLines();
    // The text is long enough to need at least three lines at this width.
    EXPECT_GT(lines.size(), 2);
    // Joined back, the lines equal the text, so no word was cut or elided.
    EXPECT_EQ(lines.join(QLatin1Char(' ')).simplified(), text);
}

TEST(NoticeCard, FilledWithItsTintAtTwelvePercent)
{
    NoticeCard card(QStringLiteral("pause.circle.fill"), Ink::named(Theme::Named::Orange),
        QStringLiteral("Skerrow is still paused"), QStringLiteral("Switch it back on once you're signed in."));
    show(&card, 320);
    // Taken from the card's own palette, as the card draws it.
    const QColor orange = Theme::named(Theme::Named::Orange, card.palette());
    const int middle = card.cardRect().center().y();
    // x = 16 is just inside the card, which starts at 14; x = 10 is outside it, and y = 5 is above
    // its top at 10.
    EXPECT_COLOUR(pixel(&card, QPoint(16, middle)), over(Theme::faded(orange, 0.12), window()));
    EXPECT_COLOUR(pixel(&card, QPoint(10, middle)), window());
    EXPECT_COLOUR(pixel(&card, QPoint(160, 5)), window());
}

TEST(GearButton, KeyboardFocusLightsTheDisc)
{
    QWidget window;
    auto* before = new HoverButton(new PlainLabel(QStringLiteral("Row")), {}, &window);
    auto* gear = new GearButton(false, false, {}, &window);
    gear->move(0, 40);
    before->resize(200, 20);
    window.resize(200, 80);
    window.show();
    // Focus changes reach only an active window, so the window is activated and awaited first.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus starts on the other button, leaving the gear unlit.
    before->setFocus(Qt::OtherFocusReason);
    EXPECT_DOUBLE_EQ(gear->highlight(), 0.0);
    gear->setFocus(Qt::TabFocusReason);
    // Tab focus lights the disc fully and at once.
    EXPECT_DOUBLE_EQ(gear->highlight(), 1.0);
    // Moving focus away by mouse clears the highlight.
    before->setFocus(Qt::MouseFocusReason);
    EXPECT_DOUBLE_EQ(gear->highlight(), 0.0);
}
