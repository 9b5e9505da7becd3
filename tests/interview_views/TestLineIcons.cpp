/*
 * Checks the line-icon table against the interview and against itself, then the helpers and the
 * widget that draw it. Every answer's icon name must be a key of LineIcon::all(); every part must
 * outline something on the 24-unit grid; and every drawing must match a hand-written list of part
 * kinds, bounding boxes and element letters. Qt's SVG reader is used as a second parser for the
 * same shapes. IconStroke scaling and trimmedPath trimming are tested on small paths. DrawnIcon
 * tests drive time through ManualTimeSource, switch motion on with ScopedMotion, and judge the
 * result from grabbed pixels.
 */
#include "interview/Interview.h"
#include "interview/views/DrawnIcon.h"
#include "interview/views/IconStroke.h"
#include "interview/views/LineIcon.h"
#include "interview/views/TrimmedPath.h"
#include "support/widgets/ManualTimeSource.h"
#include "support/widgets/WidgetHarness.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace WidgetHarness;

namespace {

// Every answer of every question, with the place worded both ways.
QList<Interview::Option> allOptions()
{
    // Options from both answer sets are simply appended, so repeats are kept; the callers only
    // test membership, so repeats do no harm.
    QList<Interview::Option> options;
    Answers china;
    china.place = Answers::Place::China;
    // A default Answers and one with the place set to China give the two wordings of the place
    // question.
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
    // Const iterators give both the key, for failure messages, and the list of parts.
    for (auto it = LineIcon::all().cbegin(); it != LineIcon::all().cend(); ++it) {
        ASSERT_FALSE(it.value().isEmpty()) << it.key().toStdString();
        // Seven is the largest part count in the expected list below (wifiOff).
        EXPECT_LE(it.value().size(), 7) << it.key().toStdString();
        for (const LineIcon::Part& part : it.value()) {
            const QPainterPath outline = part.outline();
            // The threshold is small enough to pass the dot-like strokes such as "12 20 12.01 20",
            // whose length is 0.01, but it still rejects a part of zero length.
            EXPECT_GT(outline.length(), 0.005) << it.key().toStdString();
            const QRectF bounds = outline.boundingRect();
            // Edges exactly on 0 or 24 are allowed.
            EXPECT_TRUE(bounds.left() >= 0 && bounds.top() >= 0 && bounds.right() <= 24 && bounds.bottom() <= 24)
                << it.key().toStdString() << " reaches out to " << bounds.left() << ", " << bounds.top() << ", "
                << bounds.right() << ", " << bounds.bottom();
            // Only path parts are checked here; circles and rectangles are built from numbers, not
            // parsed text.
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
    // Centre (12, 10) with radius 3 spans 9..15 by 7..13, and its length should be about 2π·3 ≈
    // 18.85.
    const QPainterPath circle = LineIcon::Part::circle(12, 10, 3).outline();
    EXPECT_EQ(circle.boundingRect(), QRectF(9, 7, 6, 6));
    EXPECT_NEAR(circle.length(), 2 * M_PI * 3, 0.1);
    const QPainterPath rect = LineIcon::Part::rect(3, 5, 18, 16, 2).outline();
    EXPECT_EQ(rect.boundingRect(), QRectF(3, 5, 18, 16));
    // Two straight sides of 14 and two of 12, and four quarter circles of radius 2.
    EXPECT_NEAR(rect.length(), 2 * 14 + 2 * 12 + 2 * M_PI * 2, 0.1);
    // The pen starts at (1, 2), and "h3" is relative, so it ends at x = 1 + 3 = 4.
    EXPECT_EQ(LineIcon::Part::path(QStringLiteral("M1 2h3")).outline().currentPosition(), QPointF(4, 2));
}

// --- The drawings themselves ---

namespace {

// P is a path part, C a circle and R a rounded rectangle, as kindOf maps them.
enum class PartKind { P, C, R };
// Short constants keep the expected table below readable.
constexpr PartKind P = PartKind::P;
constexpr PartKind C = PartKind::C;
constexpr PartKind R = PartKind::R;

// One expected part, compared by position with the table's part at the same index.
struct ExpectedPart
{
    PartKind kind;
    // Left, top, right, bottom of the outline, in grid units, to a hundredth.
    std::array<double, 4> bounds;
    // The outline's elements in order: M a move, L a line, C a cubic curve (an arc is one C
    // per quarter turn or less).
    const char* elements;
};

// A drawing's name and its parts, in the order the table holds them.
struct ExpectedIcon
{
    const char* name;
    std::vector<ExpectedPart> parts;
};

// Each drawing as it was drawn: every part's kind, the box its outline fills and the kinds of
// its segments. A changed number moves a box; a changed command letter changes the elements.
const std::vector<ExpectedIcon>& expectedIcons()
{
    // Built once, on the first call. Its names must be exactly the table's keys (checked by
    // TheTableHoldsThirtyDrawingsOfEightySixParts), and each list of parts must keep the table's
    // order. For example, a circle reads "MCCCC" (four quarter turns) and a rounded rectangle
    // reads "MCLCLCLCL" (a curve and a side per corner).
    static const std::vector<ExpectedIcon> icons {
        { "pin", { { P, { 4, 2, 20, 22 }, "MCCCC" }, { C, { 9, 7, 15, 13 }, "MCCCC" } } },
        { "ban", { { C, { 3, 3, 21, 21 }, "MCCCC" }, { P, { 5.7, 5.7, 18.3, 18.3 }, "ML" } } },
        { "route",
            { { C, { 3.5, 16.5, 8.5, 21.5 }, "MCCCC" }, { P, { 4, 5, 20, 19 }, "MLCCLCCL" },
                { C, { 15.5, 2.5, 20.5, 7.5 }, "MCCCC" } } },
        { "home", { { P, { 3, 3, 21, 21 }, "MLLLCLLLLLCL" } } },
        { "plane", { { P, { 3, 2.81, 21.19, 21 }, "MLLCCLLCLCLLLLLLLLLLCLC" } } },
        { "luggage",
            { { R, { 5, 7, 19, 19 }, "MCLCLCLCL" }, { P, { 9, 3, 15, 7 }, "MLCLCL" }, { P, { 9, 11, 9, 15 }, "ML" },
                { P, { 15, 11, 15, 15 }, "ML" }, { P, { 8, 19, 8, 21 }, "ML" }, { P, { 16, 19, 16, 21 }, "ML" } } },
        { "cal",
            { { R, { 3, 5, 21, 21 }, "MCLCLCLCL" }, { P, { 8, 3, 8, 7 }, "ML" }, { P, { 16, 3, 16, 7 }, "ML" },
                { P, { 3, 10, 21, 10 }, "ML" } } },
        { "calRange",
            { { R, { 3, 5, 21, 21 }, "MCLCLCLCL" }, { P, { 8, 3, 8, 7 }, "ML" }, { P, { 16, 3, 16, 7 }, "ML" },
                { P, { 3, 10, 21, 10 }, "ML" }, { P, { 7, 14, 17, 14 }, "ML" }, { P, { 7, 17.5, 13, 17.5 }, "ML" } } },
        { "infinity", { { P, { 2, 8, 22, 16 }, "MCCCCMCCCC" } } },
        { "wifiOff",
            { { P, { 12, 20, 12.01, 20 }, "ML" }, { P, { 8.5, 14.97, 15.5, 16.4 }, "MC" },
                { P, { 5, 10.2, 10.2, 12.9 }, "MC" }, { P, { 16.9, 11.3, 19.1, 12.9 }, "MC" },
                { P, { 2, 6.2, 6.2, 8.8 }, "MC" }, { P, { 10.7, 4.93, 22, 8.8 }, "MC" },
                { P, { 2, 2, 22, 22 }, "ML" } } },
        { "gauge", { { P, { 2, 4.07, 22, 19 }, "MCCC" }, { P, { 7.5, 11.5, 12, 15 }, "ML" } } },
        { "sprout",
            { { P, { 12, 13, 12, 21 }, "ML" }, { P, { 5, 7, 12, 13 }, "MCC" }, { P, { 12, 5, 18.5, 11 }, "MCC" } } },
        { "briefcase",
            { { R, { 2.5, 7, 21.5, 20 }, "MCLCLCLCL" }, { P, { 8, 3, 16, 7 }, "MLCLCL" },
                { P, { 2.5, 13, 21.5, 13 }, "ML" } } },
        { "chat", { { P, { 2, 2.99, 21.01, 22 }, "MCCCCLL" } } },
        { "sparkles",
            { { P, { 5, 3, 19, 17 }, "MLLLLLLLL" }, { P, { 19, 15, 19, 19 }, "ML" },
                { P, { 17, 17, 21, 17 }, "ML" } } },
        { "play", { { C, { 3, 3, 21, 21 }, "MCCCC" }, { P, { 10, 8.5, 15.5, 15.5 }, "MLLL" } } },
        { "book", { { P, { 2, 4, 12, 21 }, "MLCLCLL" }, { P, { 12, 4, 22, 21 }, "MLCLCLL" } } },
        { "game",
            { { P, { 6, 11, 10, 11 }, "ML" }, { P, { 8, 9, 8, 13 }, "ML" }, { P, { 15, 12, 15.01, 12 }, "ML" },
                { P, { 18, 10, 18.01, 10 }, "ML" }, { P, { 1.78, 5, 22.22, 19 }, "MLCLCCCLLLCCCLC" } } },
        { "zap", { { P, { 4, 2, 20, 22 }, "MLLLLLL" } } },
        { "signal",
            { { P, { 3, 18, 3, 20 }, "ML" }, { P, { 8, 14, 8, 20 }, "ML" }, { P, { 13, 10, 13, 20 }, "ML" },
                { P, { 18, 5, 18, 20 }, "ML" } } },
        { "lock", { { R, { 4, 11, 20, 21 }, "MCLCLCLCL" }, { P, { 8, 3, 16, 11 }, "MLCCL" } } },
        { "tag", { { P, { 2, 2, 22.01, 22.01 }, "MCLCLCLCCLCCL" }, { C, { 6.3, 6.3, 8.7, 8.7 }, "MCCCC" } } },
        { "laptop", { { P, { 4, 4, 20, 16 }, "MLCLCL" }, { P, { 2, 16, 22, 19.5 }, "MLLLL" } } },
        { "macPhone",
            { { P, { 2, 4, 16, 16 }, "MLCLCLCL" }, { P, { 6, 20, 11, 20 }, "ML" },
                { R, { 14, 11, 21, 21 }, "MCLCLCLCL" } } },
        { "macTwo",
            { { P, { 2, 4, 13, 15 }, "MLCLCLCL" }, { P, { 5, 19, 8, 19 }, "ML" },
                { R, { 10.5, 10, 15.5, 21 }, "MCLCLCLCL" }, { R, { 17.5, 12, 22, 21 }, "MCLCLCLCL" } } },
        { "plus",
            { { C, { 3, 3, 21, 21 }, "MCCCC" }, { P, { 12, 8, 12, 16 }, "ML" }, { P, { 8, 12, 16, 12 }, "ML" } } },
        { "video", { { R, { 2, 6, 16, 18 }, "MCLCLCLCL" }, { P, { 16, 8, 22, 16 }, "MLLL" } } },
        { "users",
            { { C, { 5.5, 4.5, 12.5, 11.5 }, "MCCCC" }, { P, { 2.5, 14, 15.5, 20 }, "MLCLCL" },
                { P, { 16, 4.2, 19.5, 11.2 }, "MCC" }, { P, { 18, 14.2, 21.5, 20 }, "MLC" } } },
        { "search", { { C, { 4, 4, 18, 18 }, "MCCCC" }, { P, { 16, 16, 20.5, 20.5 }, "ML" } } },
        { "dots",
            { { C, { 3.8, 10.8, 6.2, 13.2 }, "MCCCC" }, { C, { 10.8, 10.8, 13.2, 13.2 }, "MCCCC" },
                { C, { 17.8, 10.8, 20.2, 13.2 }, "MCCCC" } } },
    };
    return icons;
}

// Any shape that is neither a Path nor a Circle counts as R.
PartKind kindOf(const LineIcon::Part& part)
{
    if (std::holds_alternative<LineIcon::Part::Path>(part.shape())) {
        return PartKind::P;
    }
    return std::holds_alternative<LineIcon::Part::Circle>(part.shape()) ? PartKind::C : PartKind::R;
}

// A Qt cubic is one CurveToElement followed by two CurveToDataElement entries. The data entries
// are skipped, so each cubic adds one 'C'.
std::string elementsOf(const QPainterPath& path)
{
    std::string kinds;
    for (int i = 0; i < path.elementCount(); ++i) {
        switch (path.elementAt(i).type) {
        case QPainterPath::MoveToElement:
            kinds += 'M';
            break;
        case QPainterPath::LineToElement:
            kinds += 'L';
            break;
        case QPainterPath::CurveToElement:
            kinds += 'C';
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return kinds;
}

} // namespace

TEST(LineIcons, TheTableHoldsThirtyDrawingsOfEightySixParts)
{
    const auto& table = LineIcon::all();
    // 30 and 86 agree with the expected list: it names 30 drawings, whose parts add up to 86.
    EXPECT_EQ(table.size(), 30);
    qsizetype parts = 0;
    for (const QList<LineIcon::Part>& drawing : table) {
        parts += drawing.size();
    }
    EXPECT_EQ(parts, 86);
    QStringList expected;
    for (const ExpectedIcon& icon : expectedIcons()) {
        expected += QString::fromLatin1(icon.name);
    }
    // Both lists are sorted, so the comparison does not depend on the table's key order or the
    // order of the expected list.
    QStringList names = table.keys();
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);
}

TEST(LineIcons, EveryDrawingHasItsOutlines)
{
    for (const ExpectedIcon& icon : expectedIcons()) {
        SCOPED_TRACE(icon.name);
        // For a name the table lacks, value() returns an empty list, and the size assertion then
        // ends the test.
        const QList<LineIcon::Part> parts = LineIcon::all().value(QString::fromLatin1(icon.name));
        ASSERT_EQ(parts.size(), static_cast<qsizetype>(icon.parts.size()));
        for (size_t i = 0; i < icon.parts.size(); ++i) {
            SCOPED_TRACE("part " + std::to_string(i));
            const ExpectedPart& expected = icon.parts[i];
            const LineIcon::Part& part = parts[static_cast<qsizetype>(i)];
            EXPECT_EQ(kindOf(part), expected.kind);
            const QPainterPath outline = part.outline();
            const QRectF bounds = outline.boundingRect();
            // The tolerance of 0.006 absorbs the rounding of the expected numbers to a hundredth.
            EXPECT_NEAR(bounds.left(), expected.bounds[0], 0.006);
            EXPECT_NEAR(bounds.top(), expected.bounds[1], 0.006);
            EXPECT_NEAR(bounds.right(), expected.bounds[2], 0.006);
            EXPECT_NEAR(bounds.bottom(), expected.bounds[3], 0.006);
            EXPECT_EQ(elementsOf(outline), expected.elements);
        }
    }
}

// Qt's own SVG reader is a second opinion on the path parser: every path of the table, and
// every circle and rounded box, covers the same box whichever of the two reads it.
TEST(LineIcons, QtsSvgReaderDrawsTheSameOutlines)
{
    for (auto it = LineIcon::all().cbegin(); it != LineIcon::all().cend(); ++it) {
        for (const LineIcon::Part& part : it.value()) {
            // A visitor with one overload per shape; std::visit picks the overload for the
            // alternative the part holds. Each overload writes the SVG element that describes the
            // same shape, with id "part".
            struct Element
            {
                QString operator()(const LineIcon::Part::Path& path) const
                {
                    return QStringLiteral("<path id=\"part\" d=\"%1\"/>").arg(path.data);
                }
                QString operator()(const LineIcon::Part::Circle& circle) const
                {
                    return QStringLiteral("<circle id=\"part\" cx=\"%1\" cy=\"%2\" r=\"%3\"/>")
                        .arg(circle.cx)
                        .arg(circle.cy)
                        .arg(circle.r);
                }
                QString operator()(const LineIcon::Part::Rect& rect) const
                {
                    // rx and ry both take the corner radius, so the corners are quarter circles.
                    return QStringLiteral(
                        "<rect id=\"part\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" ry=\"%5\"/>")
                        .arg(rect.x)
                        .arg(rect.y)
                        .arg(rect.width)
                        .arg(rect.height)
                        .arg(rect.cornerRadius);
                }
            };
            const QString element = std::visit(Element {}, part.shape());
            // No stroke, so the bounds are the outline's own.
            QSvgRenderer svg(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
                                            "viewBox=\"0 0 24 24\"><g fill=\"none\" stroke=\"none\">%1</g></svg>")
                                 .arg(element)
                                 .toUtf8());
            ASSERT_TRUE(svg.isValid()) << element.toStdString();
            // The element's bounds are looked up by the id "part" that the visitor wrote.
            const QRectF theirs = svg.boundsOnElement(QStringLiteral("part"));
            const QRectF ours = part.outline().boundingRect();
            EXPECT_NEAR(ours.left(), theirs.left(), 0.01) << it.key().toStdString() << ": " << element.toStdString();
            EXPECT_NEAR(ours.top(), theirs.top(), 0.01) << it.key().toStdString() << ": " << element.toStdString();
            EXPECT_NEAR(ours.right(), theirs.right(), 0.01) << it.key().toStdString() << ": " << element.toStdString();
            EXPECT_NEAR(ours.bottom(), theirs.bottom(), 0.01)
                << it.key().toStdString() << ": " << element.toStdString();
        }
    }
}

// A grid unit becomes min(width, height) / 24, from the rectangle's top-left corner.
TEST(LineIcons, StrokeScalesIntoTheRectangleFromItsCorner)
{
    // A single diagonal from one corner of the grid to the other shows where the origin and the
    // scale land.
    const IconStroke stroke { LineIcon::Part::path(QStringLiteral("M0 0L24 24")) };
    // In a 48 by 48 square one unit is 2 pixels, so (24, 24) lands at (10 + 48, 20 + 48) = (58,
    // 68).
    const QPainterPath square = stroke.path(QRectF(10, 20, 48, 48));
    EXPECT_EQ(square.elementAt(0), QPointF(10, 20));
    EXPECT_EQ(square.elementAt(1), QPointF(58, 68));
    // In a 100 by 12 rectangle the unit is 12 / 24 = 0.5, taken from the shorter side, so (24, 24)
    // lands at (2 + 12, 2 + 12) = (14, 14). The drawing is not centred in the width.
    const QPainterPath wide = stroke.path(QRectF(2, 2, 100, 12));
    EXPECT_EQ(wide.elementAt(0), QPointF(2, 2));
    EXPECT_EQ(wide.elementAt(1), QPointF(14, 14));
}

// name becomes the test's suffix through the lambda in INSTANTIATE_TEST_SUITE_P; data is path text
// for LineIcon::Part::path.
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
        // The allowed error is 0.2% of the whole length, which leaves room for the curves being
        // flattened as they are measured.
        EXPECT_NEAR(trimmed.length(), total * share, total * 0.002) << share;
        EXPECT_EQ(trimmed.elementAt(0), path.elementAt(0)) << share;
    }
    // Shares at or above 1 give back the path itself, and shares at or below 0 give an empty path.
    EXPECT_EQ(trimmedPath(path, 1), path);
    EXPECT_EQ(trimmedPath(path, 1.5), path);
    EXPECT_TRUE(trimmedPath(path, 0).isEmpty());
    EXPECT_TRUE(trimmedPath(path, -1).isEmpty());
}

// The cases cover implicit line-tos, relative h and v, the smooth cubic shorthand s, an arc, two
// subpaths, and a path closed with z.
INSTANTIATE_TEST_SUITE_P(Shapes, TrimmedPathTest,
    ::testing::Values(TrimCase { "Line", "M2 2 20 20" }, TrimCase { "Corner", "M2 2h10v10" },
        TrimCase { "Curves", "M2 12c3-8 7-8 10 0s7 8 10 0" }, TrimCase { "Arc", "M4 12a8 8 0 0 1 16 0" },
        TrimCase { "TwoSubpaths", "M2 2h6M10 10v12" }, TrimCase { "Closed", "M3 3h10v10H3z" }),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

TEST(TrimmedPath, StopsPartWayThroughTheSecondSubpath)
{
    // Two subpaths of length 4 each, 8 in total.
    const QPainterPath path = LineIcon::Part::path(QStringLiteral("M0 0h4M10 0h4")).outline();
    // Three quarters is 6: all of the first subpath (4) and 2 into the second. The result is move
    // (0,0), line (4,0), move (10,0), line (12,0), which is four elements.
    const QPainterPath trimmed = trimmedPath(path, 0.75);
    ASSERT_EQ(trimmed.elementCount(), 4);
    EXPECT_EQ(trimmed.elementAt(2), QPointF(10, 0));
    EXPECT_EQ(trimmed.elementAt(3), QPointF(12, 0));
}

// --- The drawing widget ---

namespace {

// A fixed tint that ignores the widget, so the pixel checks can look for this exact red.
QColor tintRed(const QWidget*)
{
    return QColor(200, 0, 0);
}

// Whether anything of the icon is painted: any pixel that differs from the window.
int paintedPixels(QWidget* widget)
{
    // Pixels within a tolerance of 3 of the palette's window colour count as unpainted.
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
    // With motion switched on, the icon animates; compare ReducedMotionShowsItWholeAtOnce, which
    // has no ScopedMotion.
    ScopedMotion motion;
    // A delay of 200 ms.
    DrawnIcon icon(QStringLiteral("home"), 200, false, tintRed);
    show(&icon, 24);
    EXPECT_EQ(icon.traced(), 0);
    EXPECT_EQ(paintedPixels(&icon), 0);
    // 199 ms is still inside the delay, so nothing is traced.
    time.advance(199);
    EXPECT_EQ(icon.traced(), 0);
    // At 400 ms in total, the trace is under way but not finished.
    time.advance(201);
    const qreal partWay = icon.traced();
    EXPECT_GT(partWay, 0.3);
    EXPECT_LT(partWay, 1);
    const int partPixels = paintedPixels(&icon);
    EXPECT_GT(partPixels, 0);
    // Tracing finishes exactly 1000 ms after the start: it is still short of 1 at 999 ms and
    // reaches 1 at 1000 ms, 800 ms after the delay ends. At 400 ms, a quarter of that span, the
    // share must already exceed 0.3.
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
    // No ScopedMotion here. Even with a 500 ms delay the icon is whole at once, and no timer steps
    // are left waiting.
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
    // No delay, so the trace starts as soon as the icon is shown.
    DrawnIcon icon(QStringLiteral("plus"), 0, false, tintRed);
    show(&icon, 24);
    // 1000 ms is long enough for the trace to finish.
    time.advance(1000);
    EXPECT_EQ(icon.strokeColour(), QColor(200, 0, 0));
    // Before selection, pixel row 3 above the circle's top has none of the red and row 4 is red.
    // The grown check below looks at row 3 again.
    EXPECT_FALSE(near(pixel(&icon, QPoint(12, 3)), QColor(200, 0, 0), 60));
    EXPECT_TRUE(near(pixel(&icon, QPoint(12, 4)), QColor(200, 0, 0), 12));
    EXPECT_EQ(icon.scale(), 1);
    icon.setSelected(true);
    // Half of the growth time: the scale is between 1 and 1.1.
    time.advance(125);
    EXPECT_GT(icon.scale(), 1);
    EXPECT_LT(icon.scale(), 1.1);
    EXPECT_EQ(icon.traced(), 1);
    // After 250 ms in total the scale stops exactly at 1.1, and the colour has switched to the
    // theme's accent.
    time.advance(125);
    EXPECT_DOUBLE_EQ(icon.scale(), 1.1);
    EXPECT_EQ(icon.strokeColour(), Theme::accent(&icon));
    // Grown by a tenth, the circle's top runs through the fourth row of pixels, in the accent colour.
    EXPECT_TRUE(near(pixel(&icon, QPoint(12, 3)), Theme::accent(&icon), 12))
        << pixel(&icon, QPoint(12, 3)).name().toStdString();
}

TEST(DrawnIcon, UnknownNameDrawsNothingButKeepsItsRoom)
{
    // An unknown name still makes a widget, at the size it is shown with.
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
        // The sheet is the parent and owns each icon. Delay 0 and an empty tint function are used.
        auto* icon = new DrawnIcon(names[i], 0, false, {}, &sheet);
        // Cells are 56 pixels square; each icon sits 16 pixels in from the cell's left edge and 8
        // down from its top.
        icon->move((i % columns) * cell + 16, (i / columns) * cell + 8);
        icon->setToolTip(names[i]);
    }
    // The row count is rounded up: 30 names in 6 columns make 5 rows, a sheet of 336 by 280
    // pixels.
    sheet.setFixedSize(columns * cell, static_cast<int>((names.size() + columns - 1) / columns) * cell);
    show(&sheet, sheet.width());
    // savePicture returns the file's path; the large copy is saved next to it under the same name
    // with "-large" added.
    const QString path = savePicture(&sheet, QStringLiteral("line-icons"));
    // Big enough to judge the strokes: each icon at four times its size, named.
    QImage big(sheet.size() * 4, QImage::Format_ARGB32_Premultiplied);
    big.fill(sheet.palette().color(QPalette::Window));
    QPainter painter(&big);
    // The sheet is rendered at four times its size. The transform is then reset, so the labels
    // below are placed in the large image's own pixels.
    painter.scale(4, 4);
    sheet.render(&painter);
    painter.resetTransform();
    painter.setFont(Theme::font(13));
    painter.setPen(Theme::secondary(sheet.palette()));
    for (int i = 0; i < names.size(); ++i) {
        // Each label is centred under its cell, starting 36 pixels down the cell, times four, in a
        // box 60 pixels high.
        painter.drawText(QRect((i % columns) * cell * 4, ((i / columns) * cell + 36) * 4, cell * 4, 60),
            Qt::AlignHCenter | Qt::AlignTop, names[i]);
    }
    painter.end();
    // replace works on a copy of path, so the returned path of the small picture is left as it
    // was.
    EXPECT_TRUE(big.save(QString(path).replace(QStringLiteral(".png"), QStringLiteral("-large.png"))));
}
