/*
 * Drives one OptionRow through the widget harness and checks what it draws and what it says. It
 * covers the layout of icon, title, tag, detail and mark, the fill at rest, under hover and when
 * selected, the timed easing of selection, ripple and entrance, and the accessible role. Timed
 * tests install a ManualTimeSource so animations move only on time.advance, plus a ScopedMotion
 * where motion must play. Without one, as the reduced-motion test shows, the row is whole at once
 * and no steps are pending. Colours are checked through the row's accessors or by sampling
 * rendered pixels against the fill laid over the window colour.
 */
#include "interview/Interview.h"
#include "interview/views/DrawnIcon.h"
#include "interview/views/InterviewStyle.h"
#include "interview/views/Mark.h"
#include "interview/views/OptionRow.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "ui/PlainLabel.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace WidgetHarness;

namespace {

// Every field filled. The accessible name reads the second string as the title, the fourth as the
// tag and the third as the detail, and the first test expects the fifth never to show as a label.
const Interview::Option china { QStringLiteral("pin"), QStringLiteral("Mainland China"),
    QStringLiteral("Where most VPNs stop working"), QStringLiteral("Built for this"), QStringLiteral("China") };
// Only the first two strings are set, so the row has a single title line and the untagged icon
// colour.
const Interview::Option justThisMac { QStringLiteral("laptop"), QStringLiteral("Just this Mac"), std::nullopt,
    std::nullopt, std::nullopt };

// The width each row is shown at, the same 288 a question screen gets in the panel.
constexpr int width = 288;

// The colour behind the row, which pixel checks composite the row's fill over with over().
QColor window(QWidget* w)
{
    return w->palette().color(QPalette::Window);
}

// A point of the row's own fill: inside the edge, left of the icon, away from any text.
QPoint fillPoint(OptionRow& row)
{
    // With the icon at x 11, x 5 sits in the left padding; for the untagged 42-high row the point
    // is (5, 21).
    return { 5, row.height() / 2 };
}

} // namespace

// Arguments after the option, as every test here uses them: several answers, selected, entrance
// delay in ms, and the click action.
TEST(OptionRow, ShowsTitleTagAndDetailButNotTheChip)
{
    OptionRow row(china, false, false, 0, {});
    show(&row, width);
    auto* title = row.findChild<PlainLabel*>(QStringLiteral("option.title"));
    auto* detail = row.findChild<PlainLabel*>(QStringLiteral("option.detail"));
    ASSERT_TRUE(title && detail);
    EXPECT_EQ(title->text(), QStringLiteral("Mainland China"));
    EXPECT_EQ(title->font().pixelSize(), 13);
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);
    EXPECT_EQ(detail->text(), QStringLiteral("Where most VPNs stop working"));
    EXPECT_EQ(detail->ink(), Ink::secondary());
    QWidget* tag = row.findChild<QWidget*>(QStringLiteral("option.tag"));
    ASSERT_TRUE(tag);
    // Beside the title, 6 apart, and centred on it.
    EXPECT_EQ(tag->geometry().left(), title->geometry().left() + title->sizeHint().width() + 6);
    EXPECT_NEAR(tag->geometry().center().y(), title->geometry().center().y(), 1);
    // The tagged answer's icon is teal.
    EXPECT_EQ(row.icon()->strokeColour(), InterviewStyle::teal(&row));
    // The fifth string, "China", must not appear in any of the row's labels.
    for (auto* label : row.findChildren<PlainLabel*>()) {
        EXPECT_NE(label->text(), QStringLiteral("China"));
    }
    // Padding 11 left, icon then text 11 apart, the mark 11 from the right edge.
    EXPECT_EQ(row.icon()->geometry().left(), 11);
    // 11 of padding, the 24-wide icon, then 11 more puts the title at 46.
    EXPECT_EQ(title->geometry().left(), 11 + 24 + 11);
    // right() is inclusive, hence the extra 1: at 288 wide the mark's last column is 276.
    EXPECT_EQ(row.mark()->geometry().right(), width - 1 - 11);
}

TEST(OptionRow, WithoutTagOrDetailOnlyTheTitleLine)
{
    OptionRow row(justThisMac, false, false, 0, {});
    show(&row, width);
    EXPECT_EQ(row.findChild<QWidget*>(QStringLiteral("option.tag")), nullptr);
    EXPECT_EQ(row.findChild<QWidget*>(QStringLiteral("option.detail")), nullptr);
    // Without a tag the icon is drawn in primary faded to 0.82, not teal.
    EXPECT_EQ(row.icon()->strokeColour(), Theme::faded(Theme::primary(&row), 0.82));
    // 9 above and below the icon, the tallest thing in the row.
    EXPECT_EQ(row.height(), 9 + 24 + 9);
}

TEST(OptionRow, LongTitleWrapsInsteadOfBeingCut)
{
    Interview::Option longOne = justThisMac;
    longOne.title = QStringLiteral("This Mac and my iPhone or iPad and another iPad and a second Mac at work");
    OptionRow row(longOne, false, false, 0, {});
    show(&row, width);
    auto* title = row.findChild<PlainLabel*>(QStringLiteral("option.title"));
    // Joining the shown lines with single spaces gives the title back, so the wrap loses no word
    // and breaks only at spaces.
    EXPECT_GE(title->shownLines().size(), 2);
    EXPECT_EQ(title->shownLines().join(QLatin1Char(' ')), longOne.title);
    // The row grows with its lines: at least the two 9-pixel margins plus two line spacings.
    EXPECT_GE(row.height(), 9 + 2 * title->fontMetrics().lineSpacing() + 9);
}

TEST(OptionRow, MarkIsACircleOrARoundedSquare)
{
    OptionRow single(china, false, false, 0, {});
    OptionRow multi(china, true, false, 0, {});
    // Radius 9 on the 18-square mark is half its side, a circle; 6 rounds the square of the
    // several-answers row.
    EXPECT_EQ(single.mark()->cornerRadius(), 9);
    EXPECT_EQ(multi.mark()->cornerRadius(), 6);
    EXPECT_EQ(single.mark()->size(), QSize(18, 18));
}

TEST(OptionRow, HoverLightsTheFillAtOnce)
{
    ManualTimeSource time;
    OptionRow row(china, false, false, 0, {});
    show(&row, width);
    // The resting and hovered fills are both primary, faded to 0.045 and 0.085.
    const QColor resting = Theme::faded(Theme::primary(&row), 0.045);
    const QColor lit = Theme::faded(Theme::primary(&row), 0.085);
    EXPECT_EQ(row.fillColour(), resting);
    EXPECT_TRUE(near(pixel(&row, fillPoint(row)), over(resting, window(&row))));
    // No time is advanced between enter and the pixel check, so the lit fill must be drawn at
    // once, with no easing.
    enter(&row, QPoint(100, 10));
    EXPECT_TRUE(row.isHovering());
    EXPECT_TRUE(near(pixel(&row, fillPoint(row)), over(lit, window(&row))));
    leave(&row);
    EXPECT_TRUE(near(pixel(&row, fillPoint(row)), over(resting, window(&row))));
}

TEST(OptionRow, SelectedKeepsTheAccentLookUnderThePointer)
{
    // The third argument is true, so the row is built already selected.
    OptionRow row(china, false, true, 0, {});
    show(&row, width);
    const QColor selected = Theme::faded(Theme::accent(&row), 0.15);
    EXPECT_TRUE(near(pixel(&row, fillPoint(row)), over(selected, window(&row))));
    enter(&row, QPoint(100, 10));
    // Under the pointer the selected fill stays as it was and does not switch to the hover fill.
    EXPECT_TRUE(near(pixel(&row, fillPoint(row)), over(selected, window(&row))));
    EXPECT_EQ(row.edgeColour(), Theme::faded(Theme::accent(&row), 0.7));
    EXPECT_EQ(row.icon()->strokeColour(), Theme::accent(&row));
    // A selected icon is drawn at 1.1 and its mark is fully in.
    EXPECT_DOUBLE_EQ(row.icon()->scale(), 1.1);
    EXPECT_EQ(row.mark()->share(), 1);
    // The mark is filled, with a white check through its lowest point.
    const QPoint markAt = row.mark()->geometry().topLeft();
    // (9, 3) is near the top centre of the 18-pixel mark and must read as accent. (8, 12) lies on
    // the white check, with a wide tolerance of 40.
    EXPECT_TRUE(near(pixel(&row, markAt + QPoint(9, 3)), Theme::accent(&row), 6));
    EXPECT_TRUE(near(pixel(&row, markAt + QPoint(8, 12)), Qt::white, 40));
}

TEST(OptionRow, SelectionEasesOverAQuarterSecondAndTheMarkFollowsItsCurve)
{
    ManualTimeSource time;
    ScopedMotion motion;
    // Several answers, unselected. The 2000 ms lets the entrance finish, so only the selection
    // moves after setSelected.
    OptionRow row(china, true, false, 0, {});
    show(&row, width);
    time.advance(2000);
    row.setSelected(true);
    // At 125 of the 250 ms ease the selection is past 0.3 but not done, and the mark has begun
    // too.
    time.advance(125);
    EXPECT_GT(row.selection(), 0.3);
    EXPECT_LT(row.selection(), 1);
    EXPECT_GT(row.mark()->share(), 0);
    EXPECT_LT(row.mark()->share(), 1);
    // At 250 ms the selection is complete while the mark, on its own curve, is still short of 1.
    // It reaches 1 by 480 ms, when the icon is also fully traced.
    time.advance(125);
    EXPECT_EQ(row.selection(), 1);
    EXPECT_LT(row.mark()->share(), 1);
    time.advance(230);
    EXPECT_EQ(row.mark()->share(), 1);
    EXPECT_EQ(row.icon()->traced(), 1);
}

TEST(OptionRow, ClickRunsTheActionAndRipplesFromThePoint)
{
    ManualTimeSource time;
    ScopedMotion motion;
    int actions = 0;
    // The action only counts clicks; the row calls it once per click.
    OptionRow row(china, false, false, 0, [&] { ++actions; });
    show(&row, width);
    time.advance(2000);
    // There is no ripple before any click: ripplePoint is empty.
    EXPECT_FALSE(row.ripplePoint());
    click(&row, QPoint(40, 20));
    EXPECT_EQ(actions, 1);
    ASSERT_TRUE(row.ripplePoint());
    // The ripple starts at the exact click point with spread 0 and passes 0.5 after 300 ms.
    EXPECT_EQ(*row.ripplePoint(), QPointF(40, 20));
    EXPECT_EQ(row.rippleSpread(), 0);
    time.advance(300);
    EXPECT_GT(row.rippleSpread(), 0.5);
    // A second click restarts the ripple at its own point.
    click(&row, QPoint(200, 10));
    EXPECT_EQ(actions, 2);
    EXPECT_EQ(*row.ripplePoint(), QPointF(200, 10));
    EXPECT_EQ(row.rippleSpread(), 0);
    // 600 ms after the second click the spread has reached exactly 1.
    time.advance(600);
    EXPECT_EQ(row.rippleSpread(), 1);
    // The empty space of the row takes clicks too.
    click(&row, QPoint(width - 4, row.height() - 3));
    EXPECT_EQ(actions, 3);
    // The row never selects itself: that is the question's to say.
    EXPECT_FALSE(row.isSelected());
}

TEST(OptionRow, ReducedMotionShowsAtOnceAndClicksWithoutARipple)
{
    ManualTimeSource time;
    int actions = 0;
    // No ScopedMotion here. Despite the 500 ms delay the row and icon are whole at once, and the
    // click queues no animation step.
    OptionRow row(china, false, false, 500, [&] { ++actions; });
    show(&row, width);
    EXPECT_EQ(row.appearance(), 1);
    EXPECT_EQ(row.icon()->traced(), 1);
    click(&row, QPoint(40, 20));
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(row.ripplePoint());
    EXPECT_EQ(time.pendingSteps(), 0);
}

TEST(OptionRow, RisesIntoPlaceAfterItsDelay)
{
    ManualTimeSource time;
    ScopedMotion motion;
    // The row sits in a layout inside a holder, so a pixel of the holder can show whether the row
    // is drawn yet.
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    auto* row = new OptionRow(china, false, false, 300, {});
    column->addWidget(row);
    show(&holder, width);
    EXPECT_EQ(row->appearance(), 0);
    // Nothing of the row shows yet: its fill point is the window.
    const QPoint at = row->mapTo(&holder, fillPoint(*row));
    EXPECT_TRUE(near(pixel(&holder, at), window(&holder)));
    time.advance(300);
    // At exactly the 300 ms delay nothing has moved; 120 ms later the rise is well under way.
    EXPECT_EQ(row->appearance(), 0);
    time.advance(120);
    EXPECT_GT(row->appearance(), 0.3);
    EXPECT_LT(row->appearance(), 1);
    EXPECT_EQ(row->icon()->traced(), 0); // the icon starts 0.12 s after the row
    time.advance(600);
    EXPECT_EQ(row->appearance(), 1);
    // After the rise no graphics effect is left on the row, and its own fill shows at the point.
    EXPECT_EQ(row->graphicsEffect(), nullptr);
    EXPECT_TRUE(near(pixel(&holder, at), over(row->fillColour(), window(&holder))));
}

TEST(OptionRow, StillRowsAreWholeFromTheStart)
{
    ManualTimeSource time;
    ScopedMotion motion;
    QWidget ghost;
    // Still is set on the parent, yet the child row skips its 300 ms entrance and its ripple even
    // with motion on.
    InterviewStyle::setStill(&ghost, true);
    auto* column = new QVBoxLayout(&ghost);
    auto* row = new OptionRow(china, false, false, 300, {});
    column->addWidget(row);
    show(&ghost, width);
    EXPECT_EQ(row->appearance(), 1);
    EXPECT_EQ(row->icon()->traced(), 1);
    EXPECT_EQ(row->graphicsEffect(), nullptr);
    click(row, QPoint(40, 20));
    EXPECT_FALSE(row->ripplePoint());
}

TEST(OptionRow, SpeaksAsOneRadioButtonOrCheckBox)
{
    int actions = 0;
    OptionRow row(china, false, false, 0, [&] { ++actions; });
    show(&row, width);
    // The row is one accessible element. Its name joins title, tag and detail with commas and
    // leaves out the fifth string.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&row);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->text(QAccessible::Name),
        QStringLiteral("Mainland China, Built for this, Where most VPNs stop working"));
    // With several answers false the role is a radio button; the row built with true further down
    // is a check box.
    EXPECT_EQ(spoken->role(), QAccessible::RadioButton);
    EXPECT_TRUE(spoken->state().checkable);
    EXPECT_FALSE(spoken->state().checked);
    // checked follows setSelected at once.
    row.setSelected(true);
    EXPECT_TRUE(spoken->state().checked);
    ASSERT_TRUE(spoken->actionInterface());
    // The press action and the Space key each run the click action, just as a mouse click does.
    spoken->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(actions, 1);
    // Pressing it does not change what it says: the selection is set from outside only.
    EXPECT_TRUE(spoken->state().checked);
    QTest::keyClick(&row, Qt::Key_Space);
    EXPECT_EQ(actions, 2);

    OptionRow several(china, true, false, 0, {});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&several)->role(), QAccessible::CheckBox);
}
