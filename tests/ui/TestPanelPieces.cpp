// The moving pieces the panel's pages are built from: the switch, the spinner, the reveal slot,
// the gliding column and the panel's buttons, stepped in virtual time.
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "ui/AnimatedColumn.h"
#include "ui/PanelButton.h"
#include "ui/RevealSlot.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QGraphicsOpacityEffect>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace WidgetHarness;

namespace {

// A block of a fixed height.
QWidget* block(int height, const QString& name)
{
    auto* widget = new QWidget;
    widget->setObjectName(name);
    widget->setFixedHeight(height);
    return widget;
}

// A reveal slot alone in a page's column, as on a page, with motion on in virtual time.
struct SlotInColumn
{
    SlotInColumn() { column->addWidget(slot); }

    ScopedMotion motion;
    ManualTimeSource time;
    QWidget page;
    QVBoxLayout* column = new QVBoxLayout(&page);
    RevealSlot* slot = new RevealSlot;
};

} // namespace

// --- the switch ---------------------------------------------------------------------------------

TEST(ToggleSwitch, AClickFlipsItAndTellsAtOnce)
{
    ToggleSwitch power;
    show(&power, ToggleSwitch::size.width());
    QSignalSpy toggled(&power, &QAbstractButton::toggled);
    click(&power, power.rect().center());
    EXPECT_TRUE(power.isChecked());
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_TRUE(toggled.first().first().toBool());
    EXPECT_EQ(power.knobPosition(), 1.0);
}

TEST(ToggleSwitch, SetBackQuietlyTheKnobSlidesHome)
{
    ScopedMotion motion;
    ManualTimeSource time;
    ToggleSwitch power;
    show(&power, ToggleSwitch::size.width());
    QSignalSpy toggled(&power, &QAbstractButton::toggled);
    click(&power, power.rect().center());
    time.advance(ToggleSwitch::slideDuration);
    EXPECT_EQ(power.knobPosition(), 1.0);
    {
        const QSignalBlocker quiet(&power);
        power.setChecked(false);
    }
    EXPECT_EQ(toggled.size(), 1);
    time.advance(ToggleSwitch::slideDuration / 2);
    EXPECT_GT(power.knobPosition(), 0.0);
    EXPECT_LT(power.knobPosition(), 1.0);
    time.advance(ToggleSwitch::slideDuration / 2);
    EXPECT_EQ(power.knobPosition(), 0.0);
}

TEST(ToggleSwitch, TheTrackIsTheAccentWhenOn)
{
    ToggleSwitch power;
    power.setChecked(true);
    show(&power, ToggleSwitch::size.width());
    const QPalette palette = Theme::palette(Theme::Appearance::Light);
    // Left of the knob, inside the track.
    const QColor track = pixel(&power, QPoint(6, ToggleSwitch::size.height() / 2));
    EXPECT_TRUE(near(track, Theme::accent(palette))) << track.name().toStdString();
    EXPECT_TRUE(near(pixel(&power, power.knobRect(1.0).center().toPoint()), Qt::white));
}

// --- the spinner --------------------------------------------------------------------------------

TEST(Spinner, AsksForFramesOnlyWhileItSpins)
{
    ManualTimeSource time;
    Spinner spinner(14);
    show(&spinner, 14);
    EXPECT_FALSE(time.framesHeld());
    spinner.setSpinning(true);
    EXPECT_TRUE(time.framesHeld());
    const int first = spinner.leadingSpoke();
    // A twelfth of the period, rounded up, moves the lead on by one spoke.
    time.advance(Spinner::period / Spinner::spokes + 1);
    EXPECT_EQ(spinner.leadingSpoke(), (first + 1) % Spinner::spokes);
    spinner.hide();
    EXPECT_FALSE(time.framesHeld());
    spinner.show();
    EXPECT_TRUE(time.framesHeld());
    spinner.setSpinning(false);
    EXPECT_FALSE(time.framesHeld());
    // Idle, it draws nothing at all.
    const QImage idle = grab(&spinner);
    const QColor window = spinner.palette().color(QPalette::Window);
    for (int y = 0; y < idle.height(); ++y) {
        for (int x = 0; x < idle.width(); ++x) {
            ASSERT_EQ(idle.pixelColor(x, y), window);
        }
    }
}

// --- the reveal slot ----------------------------------------------------------------------------

TEST(RevealSlot, ContentFadesInAfterADelayAndOutQuickly)
{
    // In a column, as on a page: an empty slot takes no room there.
    SlotInColumn on;
    RevealSlot* slot = on.slot;
    show(&on.page, 200);
    EXPECT_FALSE(slot->isVisible());
    slot->present(QStringLiteral("card"), block(40, QStringLiteral("card")));
    settle();
    EXPECT_TRUE(slot->isVisible());
    EXPECT_EQ(slot->contentOpacity(), 0.0);
    on.time.advance(100);
    EXPECT_EQ(slot->contentOpacity(), 0.0);
    on.time.advance(100);
    // Ease-out: more than half way at half the time.
    EXPECT_GT(slot->contentOpacity(), 0.5);
    on.time.advance(100);
    EXPECT_EQ(slot->contentOpacity(), 1.0);
    EXPECT_EQ(slot->content()->graphicsEffect(), nullptr);
    EXPECT_EQ(slot->content()->parentWidget()->graphicsEffect(), nullptr);

    QPointer<QWidget> card = slot->content();
    const QRect stood(card->mapTo(&on.page, QPoint(0, 0)), card->size());
    slot->dismiss();
    EXPECT_TRUE(slot->isEmpty());
    EXPECT_EQ(slot->leaving().size(), 1);
    // Its room goes at once; what fades is its picture, drawn by the page where it stood.
    EXPECT_FALSE(slot->isVisible());
    EXPECT_FALSE(card->isVisible());
    ASSERT_EQ(slot->pictures().size(), 1);
    QPointer<QWidget> picture = slot->pictures().first();
    EXPECT_EQ(picture->parentWidget(), &on.page);
    EXPECT_EQ(picture->geometry(), stood);
    EXPECT_TRUE(picture->isVisible());
    on.time.advance(60);
    auto* fading = qobject_cast<QGraphicsOpacityEffect*>(picture->graphicsEffect());
    ASSERT_NE(fading, nullptr);
    // Ease-in: less than half way at half the time.
    EXPECT_GT(fading->opacity(), 0.5);
    EXPECT_LT(fading->opacity(), 1.0);
    on.time.advance(60);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(slot->leaving().isEmpty());
    EXPECT_TRUE(slot->pictures().isEmpty());
    EXPECT_TRUE(card.isNull());
    EXPECT_TRUE(picture.isNull());
    EXPECT_FALSE(slot->isVisible());
}

TEST(RevealSlot, ContentThatGoesGivesUpItsRoomAtOnce)
{
    ScopedMotion motion;
    ManualTimeSource time;
    // Two levels down in the window: the picture is drawn by the outermost of them.
    QWidget page;
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* slot = new RevealSlot;
    column->addWidget(slot);
    column->addWidget(block(30, QStringLiteral("below")));
    column->addStretch(1);
    outer->addWidget(inner);
    slot->present(QStringLiteral("big"), block(200, QStringLiteral("big")), false);
    show(&page, 200);
    EXPECT_EQ(page.height(), 230);

    // Replaced by something smaller: the page at once asks for the height it ends with.
    slot->present(QStringLiteral("small"), block(40, QStringLiteral("small")));
    EXPECT_EQ(column->sizeHint().height(), 70);
    settle();
    EXPECT_EQ(slot->height(), 40);
    ASSERT_EQ(slot->pictures().size(), 1);
    EXPECT_EQ(slot->pictures().first()->parentWidget(), inner);
    EXPECT_EQ(slot->pictures().first()->geometry(), QRect(0, 0, 200, 200));

    // Emptied while it fades: nothing of it is left, and it never comes back.
    slot->dismiss();
    EXPECT_EQ(column->sizeHint().height(), 30);
    time.advance(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(slot->pictures().isEmpty());
    EXPECT_TRUE(slot->leaving().isEmpty());
    EXPECT_TRUE(inner->findChildren<QWidget*>(QStringLiteral("reveal.picture")).isEmpty());
}

TEST(RevealSlot, ASlotThatGoesWhileAPictureFadesTakesThePictureWithIt)
{
    SlotInColumn on;
    RevealSlot* slot = on.slot;
    slot->present(QStringLiteral("card"), block(40, QStringLiteral("card")), false);
    show(&on.page, 200);
    slot->dismiss();
    ASSERT_EQ(slot->pictures().size(), 1);
    QPointer<QWidget> picture = slot->pictures().first();
    // The page that held the slot closes first (a settings tab's slot goes with its page).
    delete slot;
    EXPECT_TRUE(picture.isNull());
    on.time.advance(300);
    EXPECT_TRUE(on.page.findChildren<QWidget*>(QStringLiteral("reveal.picture")).isEmpty());
}

TEST(RevealSlot, OffScreenContentGoesAtOnce)
{
    SlotInColumn on;
    RevealSlot* slot = on.slot;
    QPointer<QWidget> card = slot->present(QStringLiteral("card"), block(40, QStringLiteral("card")), false);
    show(&on.page, 200);
    // The panel closed: no fade is drawn for nobody.
    on.page.hide();
    slot->dismiss();
    EXPECT_TRUE(slot->pictures().isEmpty());
    EXPECT_TRUE(slot->leaving().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(card.isNull());
}

TEST(RevealSlot, TheSameKeyKeepsTheContentAnotherReplacesIt)
{
    RevealSlot slot;
    show(&slot, 200);
    QWidget* first = slot.present(QStringLiteral("warp"), block(40, QStringLiteral("warp")));
    QPointer<QWidget> spare = block(30, QStringLiteral("spare"));
    EXPECT_EQ(slot.present(QStringLiteral("warp"), spare), first);
    EXPECT_TRUE(spare.isNull());
    int made = 0;
    EXPECT_EQ(slot.show<QWidget>(QStringLiteral("warp"),
                  [&] {
                      ++made;
                      return block(1, QStringLiteral("unused"));
                  }),
        first);
    EXPECT_EQ(made, 0);

    QPointer<QWidget> old = first;
    QWidget* second = slot.present(QStringLiteral("vpn"), block(50, QStringLiteral("vpn")));
    EXPECT_EQ(slot.key(), QStringLiteral("vpn"));
    EXPECT_EQ(slot.content(), second);
    // Motion reduced: the old one is gone at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    settle();
    EXPECT_EQ(slot.height(), 50);
}

// --- the gliding column -------------------------------------------------------------------------

TEST(AnimatedColumn, RowsGlideToTheirNewPlacesWhenAsked)
{
    ScopedMotion motion;
    ManualTimeSource time;
    QWidget page;
    auto* column = new AnimatedColumn(&page);
    QWidget* top = block(40, QStringLiteral("top"));
    QWidget* below = block(30, QStringLiteral("below"));
    column->addWidget(top);
    column->addWidget(below);
    top->hide();
    show(&page, 200);
    EXPECT_EQ(below->y(), 0);

    // Unasked, a change shows at once.
    top->show();
    settle();
    EXPECT_EQ(below->y(), 40);
    top->hide();
    settle();
    EXPECT_EQ(below->y(), 0);

    column->animateNextChanges(Motion::resize());
    top->show();
    settle();
    EXPECT_TRUE(column->isAnimating());
    // The row that comes is in its place; the one below starts where it was.
    EXPECT_EQ(top->y(), 0);
    EXPECT_EQ(below->y(), 0);
    time.advance(Motion::resizeDuration / 2);
    EXPECT_EQ(below->y(), 20);
    time.advance(Motion::resizeDuration / 2);
    EXPECT_EQ(below->y(), 40);
    EXPECT_FALSE(column->isAnimating());
    // The height asked for is the new one throughout.
    EXPECT_EQ(page.heightForWidth(200), 70);
}

TEST(AnimatedColumn, TheWindowToAnimateEnds)
{
    ScopedMotion motion;
    ManualTimeSource time;
    QWidget page;
    auto* column = new AnimatedColumn(&page);
    QWidget* top = block(40, QStringLiteral("top"));
    QWidget* below = block(30, QStringLiteral("below"));
    column->addWidget(top);
    column->addWidget(below);
    show(&page, 200);
    column->animateNextChanges(Motion::resize());
    time.advance(AnimatedColumn::armedFor + 1);
    top->hide();
    settle();
    EXPECT_FALSE(column->isAnimating());
    EXPECT_EQ(below->y(), 0);
}

// --- buttons ------------------------------------------------------------------------------------

TEST(PanelButton, ProminentIsTheAccentWithItsTitleAsItIs)
{
    int clicks = 0;
    PanelButton button(QStringLiteral("Set &Up <b>Server</b>"), PanelButton::Style::Prominent, PanelButton::Size::Large,
        [&] { ++clicks; });
    show(&button, 240);
    EXPECT_EQ(button.height(), 32);
    EXPECT_EQ(button.text(), QStringLiteral("Set &Up <b>Server</b>"));
    EXPECT_TRUE(near(pixel(&button, QPoint(8, 16)), Theme::accent(Theme::palette(Theme::Appearance::Light))));
    click(&button, QPoint(120, 16));
    EXPECT_EQ(clicks, 1);
}
