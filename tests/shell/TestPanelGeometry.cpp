#include "shell/PanelGeometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Row
{
    const char* name;
    QRect available;
    std::optional<QRect> icon;
    int height;
    QRect frame;
};

class PanelFrame : public testing::TestWithParam<Row>
{
};

TEST_P(PanelFrame, IsPlacedOnTheScreen)
{
    EXPECT_EQ(PanelGeometry::frame(GetParam().available, GetParam().icon, GetParam().height), GetParam().frame);
}

// A 1920 × 1080 screen with a 32-pixel bar at the top, and one with the bar at the bottom.
const QRect topBar(0, 32, 1920, 1048);
const QRect bottomBar(0, 0, 1920, 1040);

INSTANTIATE_TEST_SUITE_P(Rows, PanelFrame,
    testing::Values(
        // The left edge 8 pixels left of the icon, 6 pixels under the bar.
        Row { "underTheIcon", topBar, QRect(1000, 4, 24, 24), 400, QRect(992, 38, 320, 400) },
        // Near the right edge the right margin holds.
        Row { "nearTheRightEdge", topBar, QRect(1880, 4, 24, 24), 300, QRect(1594, 38, 320, 300) },
        // Near the left edge the left margin holds.
        Row { "nearTheLeftEdge", topBar, QRect(10, 4, 24, 24), 300, QRect(6, 38, 320, 300) },
        Row { "exactlyOnTheLeftMargin", topBar, QRect(14, 4, 24, 24), 300, QRect(6, 38, 320, 300) },
        // Without an icon: the top right.
        Row { "noIcon", topBar, std::nullopt, 250, QRect(1594, 38, 320, 250) },
        // A free area narrower than 332 pixels: right edge − 326 wins over the left margin.
        Row { "narrowScreen", QRect(0, 0, 300, 600), QRect(100, 0, 24, 24), 200, QRect(-26, 6, 320, 200) },
        // Content taller than the screen keeps its height; nothing clamps it at the bottom.
        Row { "tallerThanTheScreen", topBar, QRect(1000, 4, 24, 24), 1500, QRect(992, 38, 320, 1500) },
        // A second screen to the right of the first.
        Row { "secondScreen", QRect(1920, 0, 1280, 1024), QRect(3000, 2, 24, 24), 300, QRect(2874, 6, 320, 300) },
        // An icon on a bar at the bottom: the panel stands on the bottom of the free area.
        Row { "barAtTheBottom", bottomBar, QRect(1700, 1048, 24, 24), 400, QRect(1594, 634, 320, 400) }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
