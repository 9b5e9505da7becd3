#include "interview/Interview.h"
#include "interview/views/DrawnIcon.h"
#include "interview/views/IconStroke.h"
#include "interview/views/LineIcon.h"
#include "interview/views/TrimmedPath.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "ui/Theme.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace WidgetHarness;

namespace {

// Every answer of every question, with the place worded both ways.
QList<Interview::Option> allOptions()
{
    QList<Interview::Option> options;
    Answers china;
    china.place = Answers::Place::China;
    for (const Answers& answers : { Answers(), china }) {
        for (QuestionID id : allQuestions) {
            options += Interview::question(id, answers).options;
        }
    }
    return options;
}

} // namespace

TEST(LineIcons, EveryAnswerHasADrawing)
{
    for (const Interview::Option& option : allOptions()) {
        EXPECT_TRUE(LineIcon::all().contains(option.icon))
            << option.title.toStdString() << " names a drawing the table lacks: " << option.icon.toStdString();
    }
}

// A typing slip in a drawing's path text shows as a part that draws nothing, stops early, or
// strays off the grid.
TEST(LineIcons, EveryPartDrawsOnTheGrid)
{
    for (auto it = LineIcon::all().cbegin(); it != LineIcon::all().cend(); ++it) {
        ASSERT_FALSE(it.value().isEmpty()) << it.key().toStdString();
        EXPECT_LE(it.value().size(), 7) << it.key().toStdString();
        for (const LineIcon::Part& part : it.value()) {
            const QPainterPath outline = part.outline();
            EXPECT_GT(outline.length(), 0.005) << it.key().toStdString();
            const QRectF bounds = outline.boundingRect();
            EXPECT_TRUE(bounds.left() >= 0 && bounds.top() >= 0 && bounds.right() <= 24 && bounds.bottom() <= 24)
                << it.key().toStdString() << " reaches out to " << bounds.left() << ", " << bounds.top() << ", "
                << bounds.right() << ", " << bounds.bottom();
            if (const auto* path = std::get_if<LineIcon::Part::Path>(&part.shape())) {
                // The whole text is read: its last command's end point is where the path ends.
                // (Each text here ends in "z", a point, or a length, all of which move the pen.)
                EXPECT_GE(outline.elementCount(), 2) << it.key().toStdString() << ": " << path->data.toStdString();
            }
        }
    }
}

TEST(LineIcons, PartsOutlineTheirShapes)
{
    const QPainterPath circle = LineIcon::Part::circle(12, 10, 3).outline();
    EXPECT_EQ(circle.boundingRect(), QRectF(9, 7, 6, 6));
    EXPECT_NEAR(circle.length(), 2 * M_PI * 3, 0.1);
    const QPainterPath rect = LineIcon::Part::rect(3, 5, 18, 16, 2).outline();
    EXPECT_EQ(rect.boundingRect(), QRectF(3, 5, 18, 16));
    // Two straight sides of 14 and two of 12, and four quarter circles of radius 2.
    EXPECT_NEAR(rect.length(), 2 * 14 + 2 * 12 + 2 * M_PI * 2, 0.1);
    EXPECT_EQ(LineIcon::Part::path(QStringLiteral("M1 2h3")).outline().currentPosition(), QPointF(4, 2));
}

// A grid unit becomes min(width, height) / 24, from the rectangle's top-left corner.
TEST(LineIcons, StrokeScalesIntoTheRectangleFromItsCorner)
{
    const IconStroke stroke { LineIcon::Part::path(QStringLiteral("M0 0L24 24")) };
    const QPainterPath square = stroke.path(QRectF(10, 20, 48, 48));
    EXPECT_EQ(square.elementAt(0), QPointF(10, 20));
    EXPECT_EQ(square.elementAt(1), QPointF(58, 68));
    const QPainterPath wide = stroke.path(QRectF(2, 2, 100, 12));
    EXPECT_EQ(wide.elementAt(0), QPointF(2, 2));
    EXPECT_EQ(wide.elementAt(1), QPointF(14, 14));
}

struct TrimCase
{
    const char* name;
    const char* data;
};

class TrimmedPathTest : public ::testing::TestWithParam<TrimCase>
{
};

// At every share the trimmed path is that share of the whole length, begins where the path
// begins, and at 1 is the path itself.
TEST_P(TrimmedPathTest, KeepsTheShareOfTheLength)
{
    const QPainterPath path = LineIcon::Part::path(QString::fromUtf8(GetParam().data)).outline();
    const qreal total = path.length();
    for (const qreal share : { 0.1, 0.25, 0.5, 0.8, 0.99 }) {
        const QPainterPath trimmed = trimmedPath(path, share);
        EXPECT_NEAR(trimmed.length(), total * share, total * 0.002) << share;
        EXPECT_EQ(trimmed.elementAt(0), path.elementAt(0)) << share;
    }
    EXPECT_EQ(trimmedPath(path, 1), path);
    EXPECT_EQ(trimmedPath(path, 1.5), path);
    EXPECT_TRUE(trimmedPath(path, 0).isEmpty());
    EXPECT_TRUE(trimmedPath(path, -1).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Shapes, TrimmedPathTest,
    ::testing::Values(TrimCase { "Line", "M2 2 20 20" }, TrimCase { "Corner", "M2 2h10v10" },
        TrimCase { "Curves", "M2 12c3-8 7-8 10 0s7 8 10 0" }, TrimCase { "Arc", "M4 12a8 8 0 0 1 16 0" },
        TrimCase { "TwoSubpaths", "M2 2h6M10 10v12" }, TrimCase { "Closed", "M3 3h10v10H3z" }),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

TEST(TrimmedPath, StopsPartWayThroughTheSecondSubpath)
{
    const QPainterPath path = LineIcon::Part::path(QStringLiteral("M0 0h4M10 0h4")).outline();
    const QPainterPath trimmed = trimmedPath(path, 0.75);
    ASSERT_EQ(trimmed.elementCount(), 4);
    EXPECT_EQ(trimmed.elementAt(2), QPointF(10, 0));
    EXPECT_EQ(trimmed.elementAt(3), QPointF(12, 0));
}

// --- The drawing widget ---

namespace {

QColor tintRed(const QWidget*)
{
    return QColor(200, 0, 0);
}

// Whether anything of the icon is painted: any pixel that differs from the window.
int paintedPixels(QWidget* widget)
{
    const QImage image = grab(widget);
    const QColor window = widget->palette().color(QPalette::Window);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += near(image.pixelColor(x, y), window, 3) ? 0 : 1;
        }
    }
    return count;
}

} // namespace

TEST(DrawnIcon, TracesAfterItsDelayAndStaysDrawn)
{
    ManualTimeSource time;
    ScopedMotion motion;
    DrawnIcon icon(QStringLiteral("home"), 200, false, tintRed);
    show(&icon, 24);
    EXPECT_EQ(icon.traced(), 0);
    EXPECT_EQ(paintedPixels(&icon), 0);
    time.advance(199);
    EXPECT_EQ(icon.traced(), 0);
    time.advance(201);
    const qreal partWay = icon.traced();
    EXPECT_GT(partWay, 0.3);
    EXPECT_LT(partWay, 1);
    const int partPixels = paintedPixels(&icon);
    EXPECT_GT(partPixels, 0);
    time.advance(599);
    EXPECT_LT(icon.traced(), 1);
    time.advance(1);
    EXPECT_EQ(icon.traced(), 1);
    EXPECT_GT(paintedPixels(&icon), partPixels);
    // Shown again, it does not trace again.
    icon.hide();
    icon.show();
    settle();
    EXPECT_EQ(icon.traced(), 1);
}

TEST(DrawnIcon, ReducedMotionShowsItWholeAtOnce)
{
    ManualTimeSource time;
    DrawnIcon icon(QStringLiteral("home"), 500, false, tintRed);
    show(&icon, 24);
    EXPECT_EQ(icon.traced(), 1);
    EXPECT_EQ(time.pendingSteps(), 0);
    EXPECT_GT(paintedPixels(&icon), 0);
}

TEST(DrawnIcon, SelectionRecoloursAndGrowsWithoutTracingAgain)
{
    ManualTimeSource time;
    ScopedMotion motion;
    DrawnIcon icon(QStringLiteral("plus"), 0, false, tintRed);
    show(&icon, 24);
    time.advance(1000);
    EXPECT_EQ(icon.strokeColour(), QColor(200, 0, 0));
    EXPECT_FALSE(near(pixel(&icon, QPoint(12, 3)), QColor(200, 0, 0), 60));
    EXPECT_TRUE(near(pixel(&icon, QPoint(12, 4)), QColor(200, 0, 0), 12));
    EXPECT_EQ(icon.scale(), 1);
    icon.setSelected(true);
    time.advance(125);
    EXPECT_GT(icon.scale(), 1);
    EXPECT_LT(icon.scale(), 1.1);
    EXPECT_EQ(icon.traced(), 1);
    time.advance(125);
    EXPECT_DOUBLE_EQ(icon.scale(), 1.1);
    EXPECT_EQ(icon.strokeColour(), Theme::accent(&icon));
    // Grown by a tenth, the circle's top runs through the fourth row of pixels, in the accent colour.
    EXPECT_TRUE(near(pixel(&icon, QPoint(12, 3)), Theme::accent(&icon), 12))
        << pixel(&icon, QPoint(12, 3)).name().toStdString();
}

TEST(DrawnIcon, UnknownNameDrawsNothingButKeepsItsRoom)
{
    DrawnIcon icon(QStringLiteral("no-such-icon"), 0, true, tintRed);
    show(&icon, 24);
    EXPECT_EQ(icon.size(), QSize(24, 24));
    EXPECT_EQ(paintedPixels(&icon), 0);
}

// Every drawing of the table, whole, for a reviewer: <build>/test-pictures/line-icons.png.
TEST(DrawnIcon, SheetOfEveryDrawing)
{
    QWidget sheet;
    QStringList names = LineIcon::all().keys();
    names.sort();
    const int columns = 6;
    const int cell = 56;
    for (int i = 0; i < names.size(); ++i) {
        auto* icon = new DrawnIcon(names[i], 0, false, {}, &sheet);
        icon->move((i % columns) * cell + 16, (i / columns) * cell + 8);
        icon->setToolTip(names[i]);
    }
    sheet.setFixedSize(columns * cell, static_cast<int>((names.size() + columns - 1) / columns) * cell);
    show(&sheet, sheet.width());
    const QString path = savePicture(&sheet, QStringLiteral("line-icons"));
    // Big enough to judge the strokes: each icon at four times its size, named.
    QImage big(sheet.size() * 4, QImage::Format_ARGB32_Premultiplied);
    big.fill(sheet.palette().color(QPalette::Window));
    QPainter painter(&big);
    painter.scale(4, 4);
    sheet.render(&painter);
    painter.resetTransform();
    painter.setFont(Theme::font(13));
    painter.setPen(Theme::secondary(sheet.palette()));
    for (int i = 0; i < names.size(); ++i) {
        painter.drawText(QRect((i % columns) * cell * 4, ((i / columns) * cell + 36) * 4, cell * 4, 60),
            Qt::AlignHCenter | Qt::AlignTop, names[i]);
    }
    painter.end();
    EXPECT_TRUE(big.save(QString(path).replace(QStringLiteral(".png"), QStringLiteral("-large.png"))));
}
