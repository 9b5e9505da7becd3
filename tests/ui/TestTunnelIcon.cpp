/*
 * Checks the icon drawings: the attribute text that lifts and fades two marked lines for one
 * frame, the 24 frame documents made by splicing it into the bundled connecting drawing, each
 * state's image and description with a fallback glyph, and the clock-to-frame mapping.
 * OwnResources sets an environment variable to an empty temporary folder for its lifetime, so the
 * fallback tests find no bundled drawings.
 */
#include "ui/TunnelIcon.h"

#include "platform/Resources.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray bundled(const QString& name)
{
    QFile file(Resources::path(name));
    // A failed open is reported but does not stop the test, and the bytes returned are then empty.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    return file.readAll();
}

// Pixels the drawing covers.
int covered(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

// Resources read from a folder of the test's own for as long as it lives.
class OwnResources
{
public:
    // The variable names the temporary folder, and the destructor removes it again.
    OwnResources() { qputenv("SKERROW_RESOURCES", m_dir.path().toLocal8Bit()); }
    ~OwnResources() { qunsetenv("SKERROW_RESOURCES"); }
    void write(const QString& name, const QByteArray& content)
    {
        QFile file(m_dir.filePath(name));
        // ASSERT_TRUE here ends only this void helper, not the calling test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private:
    // Members are destroyed after the destructor body, so the variable is unset before the folder
    // is deleted.
    QTemporaryDir m_dir;
};

struct AttributeRow
{
    const char* name;
    int frame;
    double delay;
    const char* text;
};

class FrameAttributes : public testing::TestWithParam<AttributeRow>
{
};

// The second argument is the frame as a fraction of a 24-frame cycle, 6 giving 0.25; rows A use
// delay 0 and rows B use delay 0.22.
TEST_P(FrameAttributes, MatchTheWorkedValues)
{
    const AttributeRow& row = GetParam();
    EXPECT_EQ(TunnelIcon::frameAttributes(row.delay, row.frame / 24.0), QByteArray(row.text));
}

// In each row the opacity is about 0.3 plus 0.7 times the lift over 28, e.g. B12 gives 0.3 + 0.7 ×
// 16.6 / 28 ≈ 0.715. Each text ends in a space that separates it from points.
INSTANTIATE_TEST_SUITE_P(Rows, FrameAttributes,
    testing::Values(AttributeRow { "A0", 0, 0.0, "opacity=\"0.300\" transform=\"translate(0 -0.0)\" " },
        AttributeRow { "B0", 0, 0.22, "opacity=\"0.584\" transform=\"translate(0 -11.4)\" " },
        AttributeRow { "A6", 6, 0.0, "opacity=\"0.650\" transform=\"translate(0 -14.0)\" " },
        AttributeRow { "B6", 6, 0.22, "opacity=\"0.306\" transform=\"translate(0 -0.2)\" " },
        AttributeRow { "A12", 12, 0.0, "opacity=\"1.000\" transform=\"translate(0 -28.0)\" " },
        AttributeRow { "B12", 12, 0.22, "opacity=\"0.716\" transform=\"translate(0 -16.6)\" " },
        AttributeRow { "A18", 18, 0.0, "opacity=\"0.650\" transform=\"translate(0 -14.0)\" " },
        AttributeRow { "B18", 18, 0.22, "opacity=\"0.994\" transform=\"translate(0 -27.8)\" " }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TunnelIcon, EachFrameMovesBothMarkedLinesAndNothingElse)
{
    const QByteArray svg = bundled(QStringLiteral("cloud-bolt_connecting.svg"));
    const QList<QByteArray> documents = TunnelIcon::frameDocuments(svg);
    // The two marked polylines are found by the start of their points lists; frame 0 has the A0
    // and B0 texts spliced in after the class attribute.
    ASSERT_EQ(documents.size(), 24);
    const QByteArray first = documents.at(0);
    EXPECT_TRUE(first.contains("<polyline class=\"st0\" opacity=\"0.300\" transform=\"translate(0 -0.0)\" "
                               "points=\"309.09 494.71"));
    EXPECT_TRUE(first.contains("<polyline class=\"st0\" opacity=\"0.584\" transform=\"translate(0 -11.4)\" "
                               "points=\"309.09 664.43"));
    // Only the two attribute texts were added.
    EXPECT_EQ(first.size(),
        svg.size() + TunnelIcon::frameAttributes(0, 0).size() + TunnelIcon::frameAttributes(0.22, 0).size());
    EXPECT_NE(documents.at(0), documents.at(12));
}

struct MissingMarkerRow
{
    const char* name;
    const char* remove;
};

class MissingMarker : public testing::TestWithParam<MissingMarkerRow>
{
};

TEST_P(MissingMarker, GivesNoFrames)
{
    QByteArray svg = bundled(QStringLiteral("cloud-bolt_connecting.svg"));
    // Overwriting either marker's points prefix leaves one line unfound, and then no frames are
    // made at all.
    svg.replace(GetParam().remove, "points=\"1 1");
    EXPECT_TRUE(TunnelIcon::frameDocuments(svg).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Rows, MissingMarker,
    testing::Values(MissingMarkerRow { "first", "points=\"309.09 494.71" },
        MissingMarkerRow { "second", "points=\"309.09 664.43" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TunnelIcon, TheBundleDrawsEveryStateAndTwentyFourFrames)
{
    for (const auto state : { TunnelIcon::State::Disconnected, TunnelIcon::State::Connecting,
             TunnelIcon::State::Connected, TunnelIcon::State::Warning }) {
        const TunnelIcon::Image drawn = TunnelIcon::image(state);
        ASSERT_FALSE(drawn.image.isNull()) << qPrintable(TunnelIcon::name(state));
        // Each state is drawn at 18 by 18 with over 30 of its 324 pixels covered and is described
        // as the product name, a space and the state name.
        EXPECT_EQ(drawn.image.size(), QSize(18, 18));
        EXPECT_GT(covered(drawn.image), 30) << qPrintable(TunnelIcon::name(state));
        EXPECT_EQ(drawn.description, QStringLiteral("Skerrow ") + TunnelIcon::name(state));
    }
    // With 2.0 each frame is 36 pixels square, twice the state images.
    const QList<QImage>& frames = TunnelIcon::connectingFrames(2.0);
    ASSERT_EQ(frames.size(), 24);
    EXPECT_EQ(frames.at(0).size(), QSize(36, 36));
    EXPECT_NE(frames.at(0), frames.at(12));
    // Built once and kept.
    EXPECT_EQ(&TunnelIcon::connectingFrames(2.0), &frames);
}

TEST(TunnelIcon, AMissingDrawingFallsBackToTheCloudGlyphNamedByTheProductAlone)
{
    // The empty temporary folder holds no drawing, so the fallback glyph is drawn and named by the
    // product alone.
    OwnResources resources;
    const TunnelIcon::Image drawn = TunnelIcon::image(TunnelIcon::State::Warning);
    EXPECT_EQ(drawn.description, QStringLiteral("Skerrow"));
    EXPECT_GT(covered(drawn.image), 10);
}

TEST(TunnelIcon, AnUnreadableDrawingFallsBackAsWell)
{
    OwnResources resources;
    // A file that exists but does not parse as a drawing falls back the same way.
    resources.write(QStringLiteral("cloud-bolt_connected.svg"), "not a drawing");
    EXPECT_EQ(TunnelIcon::image(TunnelIcon::State::Connected).description, QStringLiteral("Skerrow"));
}

struct FrameAtRow
{
    const char* name;
    qint64 milliseconds;
    int count;
    int frame;
};

class FrameAt : public testing::TestWithParam<FrameAtRow>
{
};

TEST_P(FrameAt, CountsWholeIntervals)
{
    // Per the rows, frames last 50 ms and wrap at count: 1150 ms is interval 23, which is 3 mod
    // 20; count 0 gives 0; the far row is interval 14000000000001, 9 mod 24, past 32 bits.
    EXPECT_EQ(TunnelIcon::frameAt(GetParam().milliseconds, GetParam().count), GetParam().frame);
}

// 0.15 s / 0.05 s in doubles is 2.9999999999999996: a clock on a frame's edge must show that
// frame, not the one before.
INSTANTIATE_TEST_SUITE_P(Rows, FrameAt,
    testing::Values(FrameAtRow { "start", 0, 24, 0 }, FrameAtRow { "justBeforeTheFirstEdge", 49, 24, 0 },
        FrameAtRow { "onTheThirdEdge", 150, 24, 3 }, FrameAtRow { "lastOfTheCycle", 1199, 24, 23 },
        FrameAtRow { "wrapsAround", 1200, 24, 0 }, FrameAtRow { "fewerFramesWrapSooner", 1150, 20, 3 },
        FrameAtRow { "noFrames", 500, 0, 0 }, FrameAtRow { "farFromTheOrigin", 700000000000050, 24, 9 }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
