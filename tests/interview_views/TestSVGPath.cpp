#include "interview/views/SVGPath.h"

#include "support/ProcessResult.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>

namespace {

// One element of a path as a test writes it: 'M' move, 'L' line, 'C' curve point (a cubic is
// three: its two controls and its end; a quadratic arrives as a cubic).
struct Element
{
    char kind;
    double x;
    double y;
};

std::vector<Element> elementsOf(const QPainterPath& path)
{
    std::vector<Element> elements;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const char kind = e.isMoveTo() ? 'M' : e.isLineTo() ? 'L' : 'C';
        elements.push_back({ kind, e.x, e.y });
    }
    return elements;
}

std::string describe(const std::vector<Element>& elements)
{
    std::string text;
    for (const Element& e : elements) {
        text += std::string(1, e.kind) + "(" + std::to_string(e.x) + ", " + std::to_string(e.y) + ") ";
    }
    return text.empty() ? "(nothing)" : text;
}

void expectElements(const QPainterPath& path, const std::vector<Element>& expected)
{
    const auto actual = elementsOf(path);
    ASSERT_EQ(actual.size(), expected.size()) << "got " << describe(actual) << "\nwant " << describe(expected);
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].kind, expected[i].kind) << "element " << i << " of " << describe(actual);
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-6) << "element " << i << " of " << describe(actual);
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-6) << "element " << i << " of " << describe(actual);
    }
}

// The cubic's handle length for a quarter turn of a circle of radius 5.
const double k5 = 4.0 / 3.0 * std::tan(M_PI / 8) * 5;

// The half circle above the chord from (0, 0) to (10, 0), in two quarter-turn cubics.
const std::vector<Element> halfCircleAbove { { 'M', 0, 0 }, { 'C', 0, -k5 }, { 'C', 5 - k5, -5 }, { 'C', 5, -5 },
    { 'C', 5 + k5, -5 }, { 'C', 10, -k5 }, { 'C', 10, 0 } };

struct PathCase
{
    const char* name;
    const char* data;
    std::vector<Element> expected;
};

class SVGPathTest : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(SVGPathTest, ReadsAsDrawn)
{
    expectElements(SVGPath::parse(QString::fromUtf8(GetParam().data)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, SVGPathTest,
    ::testing::Values(
        // Nothing to draw, or text it cannot use: the path ends where that begins.
        PathCase { "Empty", "", {} }, PathCase { "OnlySeparators", "  , ", {} },
        PathCase { "NumberBeforeAnyCommand", "5 5", {} },
        PathCase { "NumberAfterClose", "M1 2 z 3 4", { { 'M', 1, 2 } } },
        PathCase { "CommandWithoutNumbers", "M10 10 L", { { 'M', 10, 10 } } },
        PathCase { "CommandFollowedByCommand", "M L 1 2", {} },
        PathCase { "UnknownLetter", "M0 0X5 5L1 1", { { 'M', 0, 0 } } },
        PathCase { "SmoothQuadraticIsUnknown", "M0 0t1 1", { { 'M', 0, 0 } } },
        PathCase { "LetterOutsideAscii", "M0 0L1 1\u00e9 2 2", { { 'M', 0, 0 }, { 'L', 1, 1 } } },
        // Absolute and relative commands, implicit repeats.
        PathCase { "MoveRepeatsAsLines", "M1 2 3 4 5 6", { { 'M', 1, 2 }, { 'L', 3, 4 }, { 'L', 5, 6 } } },
        PathCase { "RelativeMoveRepeatsAsRelativeLines", "m1 2 3 4", { { 'M', 1, 2 }, { 'L', 4, 6 } } },
        PathCase { "RelativeLinesFromEachEnd", "M1 1l2 0 0 2", { { 'M', 1, 1 }, { 'L', 3, 1 }, { 'L', 3, 3 } } },
        PathCase { "MissingOperandReadsZero", "M0 0L5", { { 'M', 0, 0 }, { 'L', 5, 0 } } },
        PathCase { "HorizontalVerticalAndClose", "M0 0h5v5H0zm1 1h1",
            { { 'M', 0, 0 }, { 'L', 5, 0 }, { 'L', 5, 5 }, { 'L', 0, 5 }, { 'L', 0, 0 }, { 'M', 1, 1 },
                { 'L', 2, 1 } } },
        PathCase {
            "RepeatedHorizontal", "M0 0H2 4v-1", { { 'M', 0, 0 }, { 'L', 2, 0 }, { 'L', 4, 0 }, { 'L', 4, -1 } } },
        PathCase { "CloseThenLineStartsAtTheSubpath", "M2 2h3zl0 3",
            { { 'M', 2, 2 }, { 'L', 5, 2 }, { 'L', 2, 2 }, { 'M', 2, 2 }, { 'L', 2, 5 } } },
        PathCase { "SmoothCubicReflectsTheLastControl", "M0 0c1 1 2 2 3 0s5-2 6 0",
            { { 'M', 0, 0 }, { 'C', 1, 1 }, { 'C', 2, 2 }, { 'C', 3, 0 }, { 'C', 4, -2 }, { 'C', 8, -2 },
                { 'C', 9, 0 } } },
        PathCase { "SmoothCubicAfterQuadratic", "M0 0q1 1 2 0s3 1 4 0",
            { { 'M', 0, 0 }, { 'C', 2.0 / 3, 2.0 / 3 }, { 'C', 4.0 / 3, 2.0 / 3 }, { 'C', 2, 0 }, { 'C', 2, 0 },
                { 'C', 5, 1 }, { 'C', 6, 0 } } },
        PathCase { "SmoothCubicWithoutAnyBefore", "M1 1S3 3 4 1",
            { { 'M', 1, 1 }, { 'C', 1, 1 }, { 'C', 3, 3 }, { 'C', 4, 1 } } },
        // How numbers are cut out of the text.
        PathCase { "MinusSplitsNumbers", "M1-2", { { 'M', 1, -2 } } },
        PathCase { "SpaceBeforeMinus", "M1 -2", { { 'M', 1, -2 } } },
        PathCase { "CommaBeforeMinus", "M1,-2", { { 'M', 1, -2 } } },
        PathCase { "SecondPointStartsANumber", "M.5.5", { { 'M', 0.5, 0.5 } } },
        PathCase { "Exponents", "M1e1 2E-1", { { 'M', 10, 0.2 } } },
        PathCase { "ExponentWithPlus", "M1e+1-2.5e0", { { 'M', 10, -2.5 } } },
        PathCase { "IncompleteExponentReadsZero", "M1e+ 2", { { 'M', 0, 2 } } },
        PathCase { "LoneSignAndPointReadZero", "M- 3L. +4", { { 'M', 0, 3 }, { 'L', 0, 4 } } },
        PathCase { "ExponentLetterAtTheEndSeparates", "M3 4e", { { 'M', 3, 4 } } },
        // Arcs become cubic curves.
        PathCase { "HalfCircleArc", "M0 0a5 5 0 0 1 10 0", halfCircleAbove },
        PathCase { "SmallRadiiGrowToFit", "M0 0a1 1 0 0 1 10 0", halfCircleAbove },
        PathCase { "AbsoluteArc", "M0 0A5 5 0 1 1 10 0", halfCircleAbove },
        PathCase { "SweepOffGoesBelow", "M0 0a5 5 0 0 0 10 0",
            { { 'M', 0, 0 }, { 'C', 0, k5 }, { 'C', 5 - k5, 5 }, { 'C', 5, 5 }, { 'C', 5 + k5, 5 }, { 'C', 10, k5 },
                { 'C', 10, 0 } } },
        PathCase { "QuarterArcIsOneCurve", "M5 0A5 5 0 0 1 10 5",
            { { 'M', 5, 0 }, { 'C', 5 + k5, 0 }, { 'C', 10, 5 - k5 }, { 'C', 10, 5 } } },
        PathCase { "ZeroRadiusIsALine", "M0 0a0 5 0 0 1 10 0", { { 'M', 0, 0 }, { 'L', 10, 0 } } },
        PathCase { "ArcToItsOwnStartDrawsNothing", "M3 3a5 5 0 0 1 0 0l1 0", { { 'M', 3, 3 }, { 'L', 4, 3 } } },
        // Flags written without a separator are one number: 11 and 10 become the flags here,
        // and the end point (0, missing) falls on the start, so nothing is drawn.
        PathCase { "FlagsRunTogetherAreOneNumber", "M0 0a5 5 0 011 10 0", { { 'M', 0, 0 } } },
        PathCase { "FlagsRunTogetherThenTheEnd", "M0 0a5 5 0 01 1 10 0", halfCircleAbove },
        // Numbers a double cannot hold end the path; so does a point that would not be finite.
        PathCase { "NumberTooLarge", "M0 0L1e999 5", { { 'M', 0, 0 } } },
        PathCase { "NumberTooLargeLater", "M0 0L5 5 1e400 1", { { 'M', 0, 0 }, { 'L', 5, 5 } } },
        PathCase { "NumberTooLargeAsCommandOperand", "M0 0h1e999", { { 'M', 0, 0 } } },
        PathCase { "RelativeSumOverflows", "M0 0L1 1m1e308 0l1e308 0", { { 'M', 0, 0 }, { 'L', 1, 1 } } },
        // A path takes no coordinate of 1e128 or more: the point would be dropped and what
        // follows drawn from the wrong place.
        PathCase { "PointTooFarForAPath", "M1 1L1e200 0 5 5", { { 'M', 1, 1 } } },
        PathCase { "RelativeSumLeavesTheRange", "M9e127 0l9e127 0", { { 'M', 9e127, 0 } } },
        PathCase { "ArcRadiusTooLarge", "M0 0a1e999 5 0 0 1 10 0", { { 'M', 0, 0 } } },
        PathCase { "TinyNumberIsZero", "M1e-400 2", { { 'M', 0, 2 } } }),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// Hostile texts come back as some path of finite points, never as a crash or a hang.
TEST(SVGPathHostile, EveryPointIsFinite)
{
    const char* texts[] = { "M0 0a1e300 1e300 0 0 1 10 0", "M0 0a1e-300 1e-300 0 0 1 1e-300 0",
        "M0 0a5 5 1e300 1 1 3 4", "M1e308 1e308c1e308 1e308 1e308 1e308 1e308 1e308", "M0 0a5 5 0 0 1 1e-320 0",
        "M-0 -0a-5 -5 -720 1 0 -10 -0", "M0 0a3 4 45 1 0 1e308 -1e308", "M0 0a1e200 1e200 0 0 1 1e-200 1e-200", "zzzz",
        "m", "....", "------", "e", "1e", "M0 0 a", "M0 0a5", "M0 0 q1", "M.e.e.e" };
    for (const char* text : texts) {
        const QPainterPath path = SVGPath::parse(QString::fromUtf8(text));
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y)) << text << ": element " << i;
        }
    }
    const QString longText = QStringLiteral("M0 0") + QStringLiteral(" l1 1").repeated(20000);
    EXPECT_EQ(SVGPath::parse(longText).elementCount(), 20001);
}

// An arc's last curve ends exactly at the end point asked for, not where the rounding of the
// centre would put it.
TEST(SVGPathArcs, LastCurveEndsExactlyAtTheEndPoint)
{
    const QPainterPath path = SVGPath::parse(u"M0.1 0.7A10 6 33 1 0 3.9 -1.2");
    ASSERT_GT(path.elementCount(), 3);
    const QPainterPath::Element last = path.elementAt(path.elementCount() - 1);
    EXPECT_EQ(last.x, 3.9);
    EXPECT_EQ(last.y, -1.2);
    // At most four quarter turns, and a large arc takes more than two.
    const int curves = (path.elementCount() - 1) / 3;
    EXPECT_GE(curves, 3);
    EXPECT_LE(curves, 4);
}

// The user's locale never changes how a number is read: under German, where "1,5" is one and a
// half to the C library, the parser still reads "1.5" as one and a half and "1,5" as two numbers.
class GermanLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString compiled = dir.filePath(QStringLiteral("de_DE.UTF-8"));
        const ProcessResult made = runProcess(QStringLiteral("localedef"),
            { QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                QStringLiteral("UTF-8"), compiled });
        if (!QDir(compiled).exists()) {
            GTEST_SKIP() << "could not compile a German locale: " << made.output.toStdString();
        }
        qputenv("LOCPATH", dir.path().toLocal8Bit());
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
        // The C library itself now reads the German way.
        ASSERT_EQ(std::strtod("1,5", nullptr), 1.5);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void TearDown() override
    {
        std::setlocale(LC_ALL, "C");
        qunsetenv("LOCPATH");
        QLocale::setDefault(QLocale::c());
    }

    QTemporaryDir dir;
};

TEST_F(GermanLocale, ReadsTheSameNumbers)
{
    expectElements(SVGPath::parse(u"M1.5 2.25L1,5e-1"), { { 'M', 1.5, 2.25 }, { 'L', 1, 0.5 } });
    expectElements(SVGPath::parse(u"M0 0a5 5 0 0 1 10 0"), halfCircleAbove);
}

} // namespace
