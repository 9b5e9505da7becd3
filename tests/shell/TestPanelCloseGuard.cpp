/*
 * Checks when the panel closes on losing focus and when a tray click is ignored. A focus loss
 * closes the panel unless the tray icon's rectangle is known and the pointer is inside it. After
 * such a close, one tray click that comes less than sameClickMs later does not toggle the panel. A
 * later focus loss with the pointer on the icon clears that close.
 */
#include "shell/PanelCloseGuard.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The tray icon's rectangle, spanning x 1000 to 1023. The rows below put the pointer inside it at
// (1010, 10) and beside it at (1030, 10).
const QRect icon(1000, 0, 24, 24);

struct FocusRow
{
    const char* name;
    // Empty when the tray host gives no icon geometry; the panel then closes wherever the pointer
    // is.
    std::optional<QRect> icon;
    QPoint pointer;
    bool closes;
};

class FocusLoss : public testing::TestWithParam<FocusRow>
{
};

TEST_P(FocusLoss, ClosesThePanelUnlessThePointerIsOnTheIcon)
{
    PanelCloseGuard guard;
    // Each row uses a fresh guard, so only the row's icon and pointer decide the result.
    EXPECT_EQ(guard.closesOnFocusLoss(1000, GetParam().icon, GetParam().pointer), GetParam().closes);
}

INSTANTIATE_TEST_SUITE_P(Rows, FocusLoss,
    testing::Values(FocusRow { "clickElsewhere", icon, QPoint(400, 500), true },
        FocusRow { "clickOnTheIcon", icon, QPoint(1010, 10), false },
        FocusRow { "clickBesideTheIcon", icon, QPoint(1030, 10), true },
        FocusRow { "hostWithoutGeometry", std::nullopt, QPoint(1010, 10), true }),
    [](const auto& info) { return std::string(info.param.name); });

struct ClickRow
{
    const char* name;
    // Milliseconds between the panel closing for lost focus and the tray click; none when the
    // panel did not close so.
    std::optional<qint64> after;
    bool toggles;
};

class TrayClick : public testing::TestWithParam<ClickRow>
{
};

TEST_P(TrayClick, TogglesUnlessItIsTheClickThatClosedThePanel)
{
    PanelCloseGuard guard;
    const qint64 closedAt = 5000;
    if (GetParam().after) {
        ASSERT_TRUE(guard.closesOnFocusLoss(closedAt, std::nullopt, QPoint()));
    }
    // With no close, the click comes 10000 ms after closedAt; otherwise it comes `after` ms later.
    // So 40 and sameClickMs − 1 are swallowed, and sameClickMs itself toggles again.
    EXPECT_EQ(guard.trayClickToggles(closedAt + GetParam().after.value_or(10000)), GetParam().toggles);
}

INSTANTIATE_TEST_SUITE_P(Rows, TrayClick,
    testing::Values(ClickRow { "noCloseBefore", std::nullopt, true }, ClickRow { "rightAfterTheClose", 40, false },
        ClickRow { "justInsideTheWindow", PanelCloseGuard::sameClickMs - 1, false },
        ClickRow { "aLaterClick", PanelCloseGuard::sameClickMs, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelCloseGuard, OnlyTheFirstClickAfterTheCloseIsSwallowed)
{
    PanelCloseGuard guard;
    ASSERT_TRUE(guard.closesOnFocusLoss(100, std::nullopt, QPoint()));
    // 50 ms after the close, so this click is taken for the one that closed the panel.
    EXPECT_FALSE(guard.trayClickToggles(150));
    // The user clicks again to open it.
    EXPECT_TRUE(guard.trayClickToggles(300));
}

TEST(PanelCloseGuard, AFocusLossOnTheIconForgetsAnEarlierClose)
{
    PanelCloseGuard guard;
    ASSERT_TRUE(guard.closesOnFocusLoss(100, icon, QPoint(0, 0)));
    // The pointer on the icon keeps the panel open and clears the close at 100, so the click at
    // 130, only 30 ms after it, still toggles.
    ASSERT_FALSE(guard.closesOnFocusLoss(120, icon, QPoint(1010, 10)));
    EXPECT_TRUE(guard.trayClickToggles(130));
}

} // namespace
