/*
 * Tests how PanelWindow places and resizes itself, with time driven by a manual clock. The fixture
 * sets a 300-high page, fits without animation, shows the window and settles, so each test starts
 * from a 320x300 frame. After an animated fit, the expectations show a grow setting the window
 * frame at once while the background sheet catches up, and a shrink moving the sheet before the
 * window. resizeGeneration counts animated fits, and the test of an overtaken resize checks that
 * only the newest one decides the final frame.
 */
#include "shell/PanelBackground.h"
#include "shell/PanelWindow.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const QRect screen(0, 0, 1920, 1080);
const QRect icon(1000, 0, 24, 24);

// A page whose height the test sets.
class SizedPage : public QWidget
{
public:
    explicit SizedPage(int height) { setHeight(height); }
    void setHeight(int height)
    {
        m_height = height;
        // Without this the layout keeps the old hint, and the next fit or measure would see the
        // previous height.
        updateGeometry();
    }
    // The fixed width of 320 is why every expected frame is 320 wide.
    [[nodiscard]] QSize sizeHint() const override { return { 320, m_height }; }

private:
    int m_height;
};

class PanelWindowTest : public testing::Test
{
protected:
    PanelWindowTest()
    {
        panel.setPage(page);
        panel.fit(screen, icon, false);
        panel.show();
        WidgetHarness::settle();
    }

    [[nodiscard]] int sheet() const { return panel.background()->height(); }

    // Declared before panel so the clock and the motion setting exist when the panel is built;
    // false leaves motion on, unlike the reduced-motion test.
    ManualTimeSource time;
    ScopedMotion motion { false };
    PanelWindow panel;
    SizedPage* page = new SizedPage(300);
};

TEST_F(PanelWindowTest, TheFirstShowingTakesTheMeasuredFrameAtOnce)
{
    EXPECT_EQ(panel.geometry(), QRect(992, 6, 320, 300));
    EXPECT_EQ(sheet(), 300);
    EXPECT_EQ(page->geometry(), QRect(0, 0, 320, 300));
    // Zero because the fixture's fit passed false, so no animated resize has run yet.
    EXPECT_EQ(panel.resizeGeneration(), 0);
}

TEST_F(PanelWindowTest, GrowingTakesTheWindowFrameFirstAndTheSheetFollows)
{
    page->setHeight(500);
    panel.fit(screen, icon, true);
    EXPECT_EQ(panel.geometry(), QRect(992, 6, 320, 500));
    // The frame is already 500 but the sheet still shows the old 300.
    EXPECT_EQ(sheet(), 300);
    time.advance(140);
    EXPECT_GT(sheet(), 300);
    EXPECT_LT(sheet(), 500);
    // 140 plus 140 gives 280 in all, which is enough for the sheet to reach 500 and the resize to
    // end.
    time.advance(140);
    EXPECT_EQ(sheet(), 500);
    EXPECT_FALSE(panel.resizing());
}

TEST_F(PanelWindowTest, ShrinkingMovesTheSheetFirstAndTheWindowAfterIt)
{
    page->setHeight(200);
    panel.fit(screen, icon, true);
    EXPECT_EQ(panel.height(), 300);
    time.advance(200);
    // After 200 only the sheet has moved; by 280 the window follows and the frame is 200.
    EXPECT_EQ(panel.height(), 300);
    EXPECT_LT(sheet(), 300);
    time.advance(80);
    EXPECT_EQ(panel.geometry(), QRect(992, 6, 320, 200));
    EXPECT_EQ(sheet(), 200);
}

TEST_F(PanelWindowTest, AStaleResizeNeverOverridesANewerOne)
{
    // A shrink whose end would set the window to 150 …
    page->setHeight(150);
    panel.fit(screen, icon, true);
    time.advance(100);
    // … overtaken by a change to 260 before it ends.
    page->setHeight(260);
    panel.fit(screen, icon, true);
    time.advance(1000);
    EXPECT_EQ(panel.geometry(), QRect(992, 6, 320, 260));
    EXPECT_EQ(sheet(), 260);
    // One per animated fit: the 150 shrink and the 260 change.
    EXPECT_EQ(panel.resizeGeneration(), 2);
    // Nothing left to run that could move it again.
    time.advance(1000);
    EXPECT_EQ(panel.geometry(), QRect(992, 6, 320, 260));
}

TEST_F(PanelWindowTest, AGrowOvertakenByAShrinkEndsAtTheShrink)
{
    page->setHeight(600);
    panel.fit(screen, icon, true);
    time.advance(100);
    page->setHeight(250);
    panel.fit(screen, icon, true);
    time.advance(1000);
    EXPECT_EQ(panel.geometry(), QRect(992, 6, 320, 250));
    EXPECT_EQ(sheet(), 250);
}

TEST_F(PanelWindowTest, ARequestThatChangesNothingDoesNothing)
{
    panel.fit(screen, icon, true);
    EXPECT_EQ(panel.resizeGeneration(), 0);
    EXPECT_FALSE(panel.resizing());
}

TEST_F(PanelWindowTest, AResizeWhileHiddenIsNotAnimated)
{
    panel.hide();
    page->setHeight(420);
    panel.fit(screen, icon, true);
    EXPECT_EQ(panel.geometry(), QRect(992, 6, 320, 420));
    EXPECT_EQ(sheet(), 420);
    // A hidden window is resized at once, so no generation is counted.
    EXPECT_EQ(panel.resizeGeneration(), 0);
}

TEST_F(PanelWindowTest, WithMotionReducedAResizeShowsItsEndAtOnce)
{
    ScopedMotion reduced(true);
    page->setHeight(180);
    panel.fit(screen, icon, true);
    EXPECT_EQ(panel.geometry(), QRect(992, 6, 320, 180));
    EXPECT_EQ(sheet(), 180);
}

TEST_F(PanelWindowTest, APageTallerThanTheLimitIsMeasuredAtTheLimit)
{
    page->setHeight(5000);
    // A 5000-high hint is clamped, so the result is never taller than measureLimit.
    EXPECT_EQ(panel.measure(), PanelWindow::measureLimit);
}

TEST(PanelWindow, IsAFramelessToolWindowAboveOthers)
{
    PanelWindow panel;
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(PanelWindow, MeasuresALaidOutPageAtItsWidth)
{
    PanelWindow panel;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        auto* row = new QWidget;
        row->setFixedHeight(40);
        layout->addWidget(row);
    }
    panel.setPage(page);
    // Three rows of 40 plus top and bottom margins of 10 give 120 + 20 = 140.
    EXPECT_EQ(panel.measure(), 140);
}

} // namespace
