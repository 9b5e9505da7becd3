// The two palettes, the semantic colours, fonts in pixels and the smooth rounded rectangle.
#include "ui/Ink.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

// Besides both built palettes, a default palette whose window colour alone is set near black must
// read as Dark.
TEST(Theme, AppearanceFollowsTheWindowColour)
{
    EXPECT_EQ(Theme::detect(Theme::palette(Theme::Appearance::Light)), Theme::Appearance::Light);
    EXPECT_EQ(Theme::detect(Theme::palette(Theme::Appearance::Dark)), Theme::Appearance::Dark);
    QPalette black;
    black.setColor(QPalette::Window, QColor(20, 20, 20));
    EXPECT_EQ(Theme::detect(black), Theme::Appearance::Dark);
}

TEST(Theme, SemanticColoursComeFromThePalette)
{
    for (const auto appearance : { Theme::Appearance::Light, Theme::Appearance::Dark }) {
        const QPalette p = Theme::palette(appearance);
        EXPECT_EQ(Theme::primary(p), p.color(QPalette::WindowText));
        EXPECT_EQ(Theme::accent(p), p.color(QPalette::Highlight));
        const QColor secondary = Theme::secondary(p);
        // The secondary colour is the text colour with its alpha near one half.
        EXPECT_EQ(secondary.rgb(), p.color(QPalette::WindowText).rgb());
        EXPECT_NEAR(secondary.alphaF(), 0.5, 0.06);
        // Text must stand out from the window in both appearances.
        EXPECT_GT(std::abs(p.color(QPalette::WindowText).lightness() - p.color(QPalette::Window).lightness()), 150);
    }
    // The fixed colours have a shade for each appearance.
    EXPECT_NE(Theme::named(Theme::Named::Yellow, Theme::palette(Theme::Appearance::Light)),
        Theme::named(Theme::Named::Yellow, Theme::palette(Theme::Appearance::Dark)));
}

// Confirms the application style, palette and font that the test harness leaves set up.
TEST(Theme, TheHarnessRunsOnFusionWithTheLightPalette)
{
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
        Theme::palette(Theme::Appearance::Light).color(QPalette::Window));
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("DejaVu Sans"));
}

TEST(Theme, ADisabledWidgetDrawsInTheDisabledColours)
{
    QWidget widget;
    const QColor enabled = Ink::primary().resolve(&widget);
    widget.setEnabled(false);
    // The same ink resolves against the widget's state, so disabling the widget must lower the
    // alpha.
    const QColor disabled = Ink::primary().resolve(&widget);
    EXPECT_LT(disabled.alphaF(), enabled.alphaF());
    // The widget is still disabled here, so a fixed colour also comes out partly transparent.
    EXPECT_LT(Ink::named(Theme::Named::Orange).resolve(&widget).alphaF(), 1.0);
}

// 10.5 pixels at 72 points per 96 pixels is 10.5 × 0.75 = 7.875 points.
TEST(Theme, FontsAreSetInPixels)
{
    EXPECT_EQ(Theme::font(13).pixelSize(), 13);
    EXPECT_EQ(Theme::font(12, QFont::DemiBold).weight(), QFont::DemiBold);
    // A half pixel is kept by way of points at 96 per inch.
    EXPECT_DOUBLE_EQ(Theme::font(10.5).pointSizeF(), 7.875);
}

TEST(Theme, ContinuousRectFillsItsRectangleButNotItsCorners)
{
    // A 100 by 40 rectangle with corner radius 8; points 0.1 inside an edge midpoint lie in the
    // shape, and points half a pixel in from opposite corners do not.
    const QRectF r(10, 20, 100, 40);
    const QPainterPath path = Theme::continuousRect(r, 8);
    EXPECT_EQ(path.boundingRect(), r);
    EXPECT_TRUE(path.contains(r.center()));
    EXPECT_TRUE(path.contains(QPointF(r.center().x(), r.top() + 0.1)));
    EXPECT_TRUE(path.contains(QPointF(r.left() + 0.1, r.center().y())));
    EXPECT_FALSE(path.contains(r.topLeft() + QPointF(0.5, 0.5)));
    EXPECT_FALSE(path.contains(r.bottomRight() - QPointF(0.5, 0.5)));
    // The corner's curve passes near where a circular corner of that radius would.
    const qreal circular = 8 * (1 - 1 / std::sqrt(2.0));
    // circular is about 2.34, where a radius-8 circular arc crosses the corner's diagonal on each
    // axis; the curve must pass within 0.6 of it either way.
    EXPECT_TRUE(path.contains(r.topLeft() + QPointF(circular + 0.6, circular + 0.6)));
    EXPECT_FALSE(path.contains(r.topLeft() + QPointF(circular - 0.6, circular - 0.6)));
}
