// The symbol set: every name the views use has a glyph, glyphs draw and tint as templates, and a
// name without a glyph fails the test that draws it.
#include "ui/Symbols.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

// Names the row in test output by its text.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << text.toStdString();
}

namespace {

// The glyph's ink: the sum of every pixel's coverage.
int ink(const QImage& image)
{
    int total = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            total += qAlpha(image.pixel(x, y));
        }
    }
    return total;
}

int coveredPixels(const QImage& image)
{
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            covered += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return covered;
}

QString sourceDir()
{
    return QStringLiteral(SKERROW_SOURCE_DIR);
}

} // namespace

class EverySymbol : public ::testing::TestWithParam<QString>
{
};

TEST_P(EverySymbol, HasAGlyphThatDrawsInTheColourAskedFor)
{
    const QString name = GetParam();
    ASSERT_TRUE(Symbols::exists(name)) << name.toStdString();

    const QColor colour(0x12, 0x34, 0x56);
    const QImage image = Symbols::image(name, 17, colour);
    ASSERT_FALSE(image.isNull());
    // 24 grid units are 1.15 times the point size.
    EXPECT_NEAR(image.height(), 17 * 1.15, 1);
    const int covered = coveredPixels(image);
    // Something is drawn, and it is a glyph rather than a filled square.
    EXPECT_GT(covered, image.width() * image.height() / 20) << name.toStdString();
    EXPECT_LT(covered, image.width() * image.height()) << name.toStdString();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255) {
                ASSERT_EQ(c.rgb(), colour.rgb()) << name.toStdString() << " at " << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Views, EverySymbol, ::testing::ValuesIn(Symbols::names().begin(), Symbols::names().end()),
    [](const ::testing::TestParamInfo<QString>& info) {
        QString name = info.param;
        return name.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
    });

TEST(Symbols, EveryGlyphFileIsANameTheViewsUse)
{
    const QDir folder(sourceDir() + QStringLiteral("/resources/symbols"));
    const QStringList files = folder.entryList({ QStringLiteral("*.svg") }, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    const QSet<QString> names(Symbols::names().begin(), Symbols::names().end());
    for (const QString& file : files) {
        EXPECT_TRUE(names.contains(file.chopped(4))) << file.toStdString();
    }
    EXPECT_EQ(files.size(), names.size());
}

TEST(Symbols, NamesWrittenInTheViewsCodeResolve)
{
    // Symbol names written into the code where a symbol is asked for by name.
    static const QRegularExpression use(QStringLiteral(
        R"re((?:SymbolLabel|NoticeCard|ItemRow|setSymbol|setIcon|Symbols::\w+)\s*\(\s*(?:[^,();]*,\s*)?QStringLiteral\("([^"]+)"\))re"));
    QDirIterator it(sourceDir() + QStringLiteral("/src"), { QStringLiteral("*.cpp"), QStringLiteral("*.h") },
        QDir::Files, QDirIterator::Subdirectories);
    int found = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = use.globalMatch(text);
        while (matches.hasNext()) {
            const QString name = matches.next().captured(1);
            ++found;
            if (name != QStringLiteral("simple-globe")) {
                EXPECT_TRUE(Symbols::exists(name)) << name.toStdString() << " in " << path.toStdString();
            }
        }
    }
    // At least the building blocks' own glyphs were seen, so the pattern still matches the code.
    EXPECT_GE(found, 2);
}

TEST(Symbols, ANameWithoutAGlyphDrawsNothingAndFailsTheTest)
{
    EXPECT_FALSE(Symbols::exists(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(Symbols::size(QStringLiteral("no.such.symbol"), 12).isEmpty());
    // The first drawing of an unknown name is reported (once per name) and fails the test.
    EXPECT_NONFATAL_FAILURE((void)Symbols::image(QStringLiteral("no.such.symbol"), 12, Qt::black), "no.such.symbol");
    EXPECT_TRUE(Symbols::image(QStringLiteral("no.such.symbol"), 12, Qt::black).isNull());
}

TEST(Symbols, HeavierWeightsDrawThickerStrokes)
{
    const auto weighed
        = [](Symbols::Weight weight) { return ink(Symbols::image(QStringLiteral("xmark"), 24, Qt::black, weight)); };
    EXPECT_LT(weighed(Symbols::Weight::Light), weighed(Symbols::Weight::Regular));
    EXPECT_LT(weighed(Symbols::Weight::Regular), weighed(Symbols::Weight::Semibold));
    EXPECT_LT(weighed(Symbols::Weight::Semibold), weighed(Symbols::Weight::Heavy));
}

TEST(Symbols, CutoutLeavesAHoleInAFilledGlyph)
{
    // The check of the filled check circle is see-through; just beside it the disc is solid.
    // At this size one grid unit is one pixel.
    const QImage image = Symbols::image(QStringLiteral("checkmark.circle.fill"), 24 / 1.15, Qt::black);
    ASSERT_EQ(image.size(), QSize(24, 24));
    EXPECT_EQ(qAlpha(image.pixel(10, 15)), 0);
    EXPECT_EQ(qAlpha(image.pixel(12, 19)), 255);
    EXPECT_EQ(qAlpha(image.pixel(8, 8)), 255);
}

TEST(Symbols, TintingKeepsCoverageAndTakesTheColour)
{
    QImage mask(2, 1, QImage::Format_ARGB32_Premultiplied);
    mask.setPixelColor(0, 0, QColor(0, 0, 0, 255));
    mask.setPixelColor(1, 0, QColor(0, 0, 0, 0));
    const QImage tinted = Symbols::tinted(mask, QColor(255, 0, 0));
    EXPECT_EQ(tinted.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(tinted.pixelColor(1, 0).alpha(), 0);
}

TEST(Symbols, WideGlyphsKeepTheirProportions)
{
    const QSizeF laptop = Symbols::size(QStringLiteral("laptopcomputer.and.iphone"), 24);
    EXPECT_GT(laptop.width(), laptop.height());
    EXPECT_NEAR(laptop.height(), 24 * 1.15, 1e-9);
}
