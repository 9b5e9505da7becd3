// The location grid over a real builder (in-memory provider and keychain), its chips, flags and
// the bolt of the fastest location.
#include "builder/ServerBuilder.h"
#include "fakes/BuilderRig.h"
#include "fakes/ManualClock.h"
#include "platform/BuildInfo.h"
#include "platform/Resources.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "ui/BoltShape.h"
#include "ui/FlagImage.h"
#include "ui/LocationChip.h"
#include "ui/LocationGrid.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace WidgetHarness;

namespace {

// Dereferences the optional without checking, so only ids present in the bundled regions may be
// passed.
Region region(const char* id)
{
    return *Region::named(QLatin1String(id), BuildInfo::bundled());
}

// Chip ids in the grid's order, so one comparison checks the whole ranking.
QStringList ids(const QList<LocationChip*>& chips)
{
    QStringList out;
    for (const LocationChip* chip : chips) {
        out.append(chip->region().id);
    }
    return out;
}

// Compares with near() rather than ==, and on failure prints both colours as #AARRGGBB. Each
// argument is evaluated up to twice, so pass expressions without side effects.
#define EXPECT_COLOUR(actual, expected)                                                                                \
    EXPECT_TRUE(near((actual), (expected))) << "got " << (actual).name(QColor::HexArgb).toStdString() << ", wanted "   \
                                            << (expected).name(QColor::HexArgb).toStdString()

} // namespace

// --- the bolt -----------------------------------------------------------------------------------

TEST(BoltShape, FourPointsScaledIntoTheRectangle)
{
    // A 5 x 8 box makes the expected points easy to read. The four points sit at fractions (0.6,
    // 0), (0, 0.5), (1, 0.5) and (0.4, 1) of the box.
    const QList<QPolygonF> parts = BoltShape::path(QRectF(0, 0, 5, 8)).toSubpathPolygons();
    ASSERT_EQ(parts.size(), 1);
    const QPolygonF bolt = parts.first();
    // An open line: four points, the last not back at the first.
    ASSERT_EQ(bolt.size(), 4);
    const QList<QPointF> expected { { 3.0, 0 }, { 0, 4.0 }, { 5.0, 4.0 }, { 2.0, 8.0 } };
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(bolt.at(i).x(), expected.at(i).x(), 0.001) << i;
        EXPECT_NEAR(bolt.at(i).y(), expected.at(i).y(), 0.001) << i;
    }
    // Moved and scaled, the first x is 10 + 0.6 × 166.67 ≈ 110, and the last y is 20 + 333.33 =
    // 353.33.
    const QPolygonF moved = BoltShape::path(QRectF(10, 20, 166.67, 333.33)).toSubpathPolygons().first();
    EXPECT_NEAR(moved.at(0).x(), 110, 0.001);
    EXPECT_NEAR(moved.at(3).y(), 353.33, 0.001);
}

// --- latency texts ------------------------------------------------------------------------------

struct LatencyRow
{
    const char* name;
    // nullopt means no entry at all is stored for the location, which is different from storing
    // NaN or infinity.
    std::optional<double> value;
    const char* text;
};

// Lets gtest print a row by its name instead of dumping its bytes.
void PrintTo(const LatencyRow& row, std::ostream* out)
{
    *out << row.name;
}

class LatencyText : public testing::TestWithParam<LatencyRow>
{
};

TEST_P(LatencyText, WholeMillisecondsOrADash)
{
    const LatencyRow& row = GetParam();
    Latencies latencies;
    if (row.value) {
        // Only a present value is inserted, so the "missing" row checks an absent key.
        latencies.insert(QStringLiteral("nrt"), *row.value);
    }
    EXPECT_EQ(LocationGrid::latencyText(latencies, QStringLiteral("nrt")), QString::fromUtf8(row.text));
}

INSTANTIATE_TEST_SUITE_P(Values, LatencyText,
    testing::Values(LatencyRow { "half_rounds_up", 42.5, "43 ms" }, LatencyRow { "below_half", 42.4, "42 ms" },
        LatencyRow { "whole", 74, "74 ms" }, LatencyRow { "below_one", 0.4, "0 ms" },
        LatencyRow { "missing", std::nullopt, "\u2013" },
        LatencyRow { "not_a_number", std::numeric_limits<double>::quiet_NaN(), "\u2013" },
        LatencyRow { "infinite", std::numeric_limits<double>::infinity(), "\u2013" }),
    [](const testing::TestParamInfo<LatencyRow>& info) { return std::string(info.param.name); });

// --- flags --------------------------------------------------------------------------------------

TEST(FlagImage, OnlyTwoLowerCaseLettersNameADrawing)
{
    EXPECT_EQ(FlagImage::resourcePath(QStringLiteral("jp")), Resources::path(QStringLiteral("flags/jp.svg")));
    // Rejected inputs are upper case, one or three characters, empty, a digit, path pieces, a
    // non-ASCII letter and a trailing newline.
    for (const char* code : { "JP", "j", "jpn", "", "j1", "..", "/a", "é1", "j\n" }) {
        EXPECT_EQ(FlagImage::resourcePath(QString::fromUtf8(code)), std::nullopt) << code;
    }
}

TEST(FlagImage, EveryLocationOfTheProviderHasItsFlag)
{
    // Every bundled region's country code must resolve to a flag drawing.
    for (const Region& location : Region::all(BuildInfo::bundled())) {
        EXPECT_TRUE(FlagImage::hasFlag(location.countryCode())) << location.id.toStdString();
    }
    EXPECT_FALSE(FlagImage::hasFlag(std::nullopt));
    EXPECT_FALSE(FlagImage::hasFlag(QStringLiteral("zz")));
}

TEST(FlagImage, TheGlobeStandsInForAMissingFlag)
{
    const auto draw = [](const std::optional<QString>& code) {
        // A white 22 x 22 canvas. The painter is ended before the image is returned, so every
        // stroke is in the copy.
        QImage canvas(22, 22, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        const QRectF drawn = FlagImage::paint(p, QRectF(0, 0, 22, 22), code, QColor(255, 0, 0));
        p.end();
        return std::pair { canvas, drawn };
    };
    const auto [japan, japanRect] = draw(QStringLiteral("jp"));
    // 3 : 2, fitted into the box and centred.
    EXPECT_NEAR(japanRect.width(), 22, 0.01);
    EXPECT_NEAR(japanRect.height(), 22 * 2.0 / 3.0, 0.01);
    EXPECT_NEAR(japanRect.center().y(), 11, 0.01);
    // The red disc in the middle of a white field.
    EXPECT_GT(japan.pixelColor(11, 11).red(), 150);
    EXPECT_LT(japan.pixelColor(11, 11).green(), 60);

    const auto [globe, globeRect] = draw(QStringLiteral("zz"));
    // The fallback globe takes the whole box, not a 3 : 2 part of it.
    EXPECT_EQ(globeRect, QRectF(0, 0, 22, 22));
    // The globe is drawn in the fallback colour: some pixel is pure red-ish, none of the flag's.
    bool red = false;
    for (int y = 0; y < 22 && !red; ++y) {
        for (int x = 0; x < 22 && !red; ++x) {
            const QColor c = globe.pixelColor(x, y);
            red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    }
    EXPECT_TRUE(red);
    const auto [none, noneRect] = draw(std::nullopt);
    // No code at all must draw exactly what an unknown code draws.
    EXPECT_EQ(none, globe);
}

// --- the grid -----------------------------------------------------------------------------------

class LocationGridTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // icn gets no time, so the expected ranking is sgp (20), itm (42.4), nrt (42.5), then the
        // unmeasured icn.
        rig.times = { { QStringLiteral("nrt"), 42.5 }, { QStringLiteral("itm"), 42.4 }, { QStringLiteral("sgp"), 20 } };
    }

    // Builds through the rig and moves it to the confirm screen. The EXPECT records a failure but
    // still returns the builder.
    std::unique_ptr<ServerBuilder> atConfirm(QList<Region> locations = {})
    {
        auto builder = rig.make(std::move(locations));
        rig.toConfirm(*builder);
        EXPECT_TRUE(builder->screen() && builder->screen()->is(SetupScreen::Kind::confirm));
        return builder;
    }

    // Declared before rig, which is built with a reference to it, so the clock is constructed
    // first and destroyed last.
    ManualClock clock;
    BuilderRig rig { clock };
    // The motion test steps this with advance() to move the chip mark.
    ManualTimeSource time;
};

TEST_F(LocationGridTest, ChipsFollowTheRankingTwoToARow)
{
    auto builder = atConfirm();
    LocationGrid grid(*builder, *builder->screen()->region());
    // All grid tests use 292 px, a width at which two chips share each row.
    show(&grid, 292);
    // Measured fastest first, the unmeasured one last.
    EXPECT_EQ(ids(grid.chips()), (QStringList { "sgp", "itm", "nrt", "icn" }));
    EXPECT_EQ(grid.rowCount(), 2);
    const QList<LocationChip*> chips = grid.chips();
    EXPECT_EQ(chips[0]->geometry().top(), chips[1]->geometry().top());
    // QRect's right() and bottom() are the last pixel inside, so the gap between two chips is the
    // difference minus one.
    EXPECT_EQ(chips[1]->geometry().left() - chips[0]->geometry().right() - 1, LocationGrid::spacing);
    EXPECT_EQ(chips[2]->geometry().top() - chips[0]->geometry().bottom() - 1, LocationGrid::spacing);
    EXPECT_EQ(chips[0]->width(), chips[1]->width());
    for (const LocationChip* chip : chips) {
        EXPECT_GE(chip->height(), LocationChip::minimumHeight);
    }
}

TEST_F(LocationGridTest, LatencyTextsAndTheFastestMark)
{
    auto builder = atConfirm();
    LocationGrid grid(*builder, *builder->screen()->region());
    show(&grid, 292);
    EXPECT_EQ(grid.chip(QStringLiteral("nrt"))->latencyText(), QStringLiteral("43 ms"));
    EXPECT_EQ(grid.chip(QStringLiteral("itm"))->latencyText(), QStringLiteral("42 ms"));
    EXPECT_EQ(grid.chip(QStringLiteral("icn"))->latencyText(), QStringLiteral("\u2013"));
    QStringList fastest;
    for (const LocationChip* chip : grid.chips()) {
        if (chip->isFastest()) {
            fastest.append(chip->region().id);
        }
    }
    // Exactly one chip is marked: sgp, with the lowest time of 20 ms.
    EXPECT_EQ(fastest, QStringList { QStringLiteral("sgp") });
    // The accessible name is city, country and latency text. ", fastest" is appended only for the
    // marked chip.
    EXPECT_EQ(
        grid.chip(QStringLiteral("sgp"))->accessibleName(), QStringLiteral("Singapore, Singapore, 20 ms, fastest"));
    EXPECT_EQ(grid.chip(QStringLiteral("nrt"))->accessibleName(), QStringLiteral("Tokyo, Japan, 43 ms"));
    EXPECT_EQ(grid.chip(QStringLiteral("icn"))->accessibleName(), QStringLiteral("Seoul, South Korea, \u2013"));
}

TEST_F(LocationGridTest, NothingMeasuredMarksNoChipFastest)
{
    // The times are cleared before the builder is made, so it measures nothing and the grid keeps
    // the order shown below.
    rig.times.clear();
    auto builder = atConfirm();
    LocationGrid grid(*builder, *builder->screen()->region());
    show(&grid, 292);
    EXPECT_EQ(builder->fastestID(), std::nullopt);
    EXPECT_EQ(ids(grid.chips()), (QStringList { "nrt", "itm", "icn", "sgp" }));
    for (const LocationChip* chip : grid.chips()) {
        EXPECT_FALSE(chip->isFastest());
        EXPECT_EQ(chip->latencyText(), QStringLiteral("\u2013"));
        // With no fastest location, no chip reserves a bolt rectangle.
        EXPECT_TRUE(chip->boltRect().isNull());
    }
}

TEST_F(LocationGridTest, ChoosingAnotherChipMovesTheMarkThroughTheBuilder)
{
    auto builder = atConfirm();
    LocationGrid grid(*builder, *builder->screen()->region());
    show(&grid, 292);
    LocationChip* sgp = grid.chip(QStringLiteral("sgp"));
    LocationChip* nrt = grid.chip(QStringLiteral("nrt"));
    // The chip for the confirm screen's region starts current at full opacity. Every other chip is
    // drawn at 0.85.
    EXPECT_TRUE(sgp->isCurrent());
    EXPECT_FALSE(nrt->isCurrent());
    EXPECT_EQ(sgp->contentOpacity(), 1.0);
    EXPECT_NEAR(nrt->contentOpacity(), 0.85, 1e-9);

    // The spy is attached before the click, so it counts only screen changes the click causes.
    QSignalSpy screens(builder.get(), &ServerBuilder::screenChanged);
    click(nrt, nrt->rect().center());
    EXPECT_EQ(builder->screen(), SetupScreen::confirm(region("nrt")));
    EXPECT_EQ(screens.size(), 1);
    // A click never marks a chip by itself: the builder's change does, on the next pass.
    EXPECT_FALSE(nrt->isCurrent());
    // settle() lets the grid handle the builder's screen change, which is when the marks move.
    settle();
    EXPECT_TRUE(nrt->isCurrent());
    EXPECT_FALSE(sgp->isCurrent());
    // The same chips, moved nowhere.
    EXPECT_EQ(grid.chip(QStringLiteral("nrt")), nrt);

    // The marked chip does nothing.
    click(nrt, nrt->rect().center());
    settle();
    EXPECT_EQ(screens.size(), 1);
}

TEST_F(LocationGridTest, TheMarkMovesWithAnEaseOut)
{
    // Motion stays on here, unlike ScopedMotion(true), which the reduced-motion test uses to make
    // changes land at once.
    ScopedMotion motion;
    auto builder = atConfirm();
    LocationGrid grid(*builder, *builder->screen()->region());
    show(&grid, 292);
    LocationChip* itm = grid.chip(QStringLiteral("itm"));
    LocationChip* sgp = grid.chip(QStringLiteral("sgp"));
    // setCurrent goes to the grid directly, not through the builder, so only the mark animation is
    // under test.
    grid.setCurrent(region("itm"));
    // 125 ms is half the run: the second 125 ms step finishes it. Throughout, the two chips'
    // shares add up to 1.
    time.advance(125);
    // Ease-out: past half way at half the time.
    EXPECT_GT(itm->markShare(), 0.55);
    EXPECT_LT(itm->markShare(), 1.0);
    EXPECT_NEAR(itm->markShare() + sgp->markShare(), 1.0, 1e-9);
    time.advance(125);
    EXPECT_EQ(itm->markShare(), 1.0);
    EXPECT_EQ(sgp->markShare(), 0.0);
}

TEST_F(LocationGridTest, AnOddCountLeavesTheLastChipOneColumnWide)
{
    auto all = Region::all(BuildInfo::bundled());
    // Dropping one bundled region leaves three: two in the first row, and the third alone in the
    // second row's first column.
    all.removeLast();
    auto builder = atConfirm(all);
    LocationGrid grid(*builder, *builder->screen()->region());
    show(&grid, 292);
    const QList<LocationChip*> chips = grid.chips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(chips[2]->width(), chips[0]->width());
    EXPECT_EQ(chips[2]->geometry().left(), chips[0]->geometry().left());
}

TEST_F(LocationGridTest, AnEmptyRankingGivesAnEmptyGrid)
{
    // Without toConfirm the builder has no ranking, so the grid gets nrt as its current region
    // directly and must build no chips.
    auto builder = rig.make();
    LocationGrid grid(*builder, region("nrt"));
    show(&grid, 292);
    EXPECT_TRUE(grid.chips().isEmpty());
    EXPECT_EQ(grid.rowCount(), 0);
}

struct SchemeRow
{
    const char* name;
    Theme::Appearance appearance;
    // The colour the bolt is expected to have in this appearance.
    QColor badge;
};

void PrintTo(const SchemeRow& row, std::ostream* out)
{
    *out << row.name;
}

class FastestBadge : public LocationGridTest, public testing::WithParamInterface<SchemeRow>
{
protected:
    // Setting the application palette affects every later test, so it is put back to light
    // afterwards.
    void TearDown() override { QApplication::setPalette(Theme::palette(Theme::Appearance::Light)); }
};

TEST_P(FastestBadge, TheBoltTakesTheSchemesColour)
{
    const SchemeRow& row = GetParam();
    // The palette is set before the grid is built, so the chips are painted in the scheme under
    // test.
    QApplication::setPalette(Theme::palette(row.appearance));
    auto builder = atConfirm();
    LocationGrid grid(*builder, *builder->screen()->region());
    show(&grid, 292);
    LocationChip* sgp = grid.chip(QStringLiteral("sgp"));
    ASSERT_TRUE(sgp->isCurrent());
    EXPECT_COLOUR(LocationGrid::badgeColour(row.appearance == Theme::Appearance::Dark), row.badge);
    // The bolt's crossbar runs along one row of pixels, fully covered.
    const QRectF bolt = sgp->boltRect();
    // Samples 2 px in and 4 px down from the bolt's top-left corner, on its crossbar.
    const QPoint onBar(static_cast<int>(bolt.left() + 2), static_cast<int>(bolt.top() + 4));
    EXPECT_COLOUR(pixel(sgp, onBar), row.badge);
    savePicture(&grid, QStringLiteral("location-grid-") + QString::fromLatin1(row.name));
}

INSTANTIATE_TEST_SUITE_P(Schemes, FastestBadge,
    testing::Values(SchemeRow { "light", Theme::Appearance::Light, QColor::fromRgbF(0, 0.55f, 0.45f) },
        SchemeRow { "dark", Theme::Appearance::Dark, QColor(54, 224, 192) }),
    [](const testing::TestParamInfo<SchemeRow>& info) { return std::string(info.param.name); });

TEST_F(LocationGridTest, TheMarkedChipIsTintedAndOutlinedInBlue)
{
    auto builder = atConfirm();
    LocationGrid grid(*builder, *builder->screen()->region());
    show(&grid, 292);
    // The application palette is light here, because FastestBadge's TearDown restores it, so this
    // window colour is what the chips are painted over.
    const QColor window = Theme::palette(Theme::Appearance::Light).color(QPalette::Window);
    LocationChip* sgp = grid.chip(QStringLiteral("sgp"));
    LocationChip* icn = grid.chip(QStringLiteral("icn"));
    // Inside, away from flag and text: blue at 22 % for the marked chip.
    const QPoint inside(sgp->width() - 6, sgp->height() / 2);
    // over() composites a faded colour onto the one beneath, which is what the painted pixel
    // should equal.
    EXPECT_COLOUR(pixel(sgp, inside), over(Theme::faded(LocationGrid::blue(), 0.22), window));
    // The outline on the edge's middle: blue at 80 % over the tint.
    const QColor edge = pixel(sgp, QPoint(sgp->width() / 2, 0));
    EXPECT_COLOUR(
        edge, over(Theme::faded(LocationGrid::blue(), 0.8), over(Theme::faded(LocationGrid::blue(), 0.22), window)));
    // Another chip: the primary colour at 6 %, the whole chip at 85 %.
    const QColor primary = Theme::primary(Theme::palette(Theme::Appearance::Light));
    // The 6 % tint is multiplied by the chip's 0.85 opacity, giving 0.051 over the window colour.
    EXPECT_COLOUR(
        pixel(icn, QPoint(icn->width() - 6, icn->height() / 2)), over(Theme::faded(primary, 0.06 * 0.85), window));
}
