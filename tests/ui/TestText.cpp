// Plain-text labels and cutting a text to a number of lines.
#include "ui/ElideToLines.h"
#include "ui/MenuText.h"
#include "ui/PlainLabel.h"
#include "ui/Theme.h"

#include "support/widgets/WidgetHarness.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

// The character a cut line ends with; the table's cut column asks whether the last line ends in
// it.
const QChar ellipsis(0x2026);

// One row: the text is wrapped at width pixels to at most maxLines lines, 0 meaning no limit as
// NoLimitKeepsEveryLine shows, and cut says whether the last line must end in the ellipsis.
struct ElideCase
{
    const char* name;
    QString text;
    int width;
    int maxLines;
    int expectedLines;
    bool cut;
};

// Lets the test framework print a row by its name alone in failure messages.
void PrintTo(const ElideCase& c, std::ostream* out)
{
    *out << c.name;
}

class ElideToLinesTable : public ::testing::TestWithParam<ElideCase>
{
};

const QString longDetail
    = QStringLiteral("The provider said the request could not be completed because the location is out of capacity "
                     "right now, so try another location or come back later");

} // namespace

TEST_P(ElideToLinesTable, WrapsAndCutsAsAsked)
{
    const ElideCase& c = GetParam();
    const QFont font = Theme::font(11);
    const QStringList lines = wrapToLines(c.text, font, c.width, c.maxLines);
    EXPECT_EQ(lines.size(), c.expectedLines);
    const QFontMetricsF metrics(font);
    for (const QString& line : lines) {
        // Half a pixel of slack lets fractional advances round against the integer width.
        EXPECT_LE(metrics.horizontalAdvance(line), c.width + 0.5) << line.toStdString();
    }
    // An empty result counts as not cut, so EmptyTextHasNoLines expects false.
    EXPECT_EQ(!lines.isEmpty() && lines.last().endsWith(ellipsis), c.cut);
    // Text with no spaces is split mid-word, so its lines join with nothing between them; the
    // line-break row has a space and takes the word check instead.
    if (!c.cut && !c.text.contains(QLatin1Char(' '))) {
        // A word broken across lines loses nothing either.
        EXPECT_EQ(lines.join(QString()), QString(c.text).remove(QLatin1Char('\n')));
    } else if (!c.cut) {
        // Nothing lost: the lines hold every word of the text.
        EXPECT_EQ(lines.join(QLatin1Char(' ')).simplified(),
            QString(c.text).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified());
    }
    // The single-string form must be exactly the wrapped lines joined by newlines.
    EXPECT_EQ(elideToLines(c.text, font, c.width, c.maxLines), lines.join(QLatin1Char('\n')));
}

INSTANTIATE_TEST_SUITE_P(Cases, ElideToLinesTable,
    ::testing::Values(ElideCase { "ShortTextStaysOnOneLine", QStringLiteral("Reality · 74 ms"), 250, 2, 1, false },
        ElideCase { "LongTextTakesTwoLinesThenAnEllipsis", longDetail, 250, 2, 2, true },
        ElideCase { "OneLineLimitCutsTheFirstLine", longDetail, 250, 1, 1, true },
        ElideCase { "NoLimitKeepsEveryLine", longDetail, 250, 0, 4, false },
        ElideCase {
            "ALongWordBreaksAnywhere", QStringLiteral("2001:db8:85a3:0000:0000:8a2e:0370:7334:abcd"), 60, 0, 6, false },
        ElideCase { "LineBreaksInTheTextAreKept", QStringLiteral("first line\nsecond"), 250, 0, 2, false },
        ElideCase { "EmptyTextHasNoLines", QString(), 250, 2, 0, false }),
    [](const ::testing::TestParamInfo<ElideCase>& info) { return std::string(info.param.name); });

// The first two unlimited lines, joined again, make a text that fills exactly two lines at 250
// pixels; a limit of two must then keep it whole, with no ellipsis.
TEST(ElideToLines, TextThatFitsTwoLinesExactlyIsNotCut)
{
    const QFont font = Theme::font(11);
    const QStringList two = wrapToLines(longDetail, font, 250, 0).mid(0, 2);
    const QString fits = two.join(QLatin1Char(' '));
    const QStringList lines = wrapToLines(fits, font, 250, 2);
    EXPECT_EQ(lines.size(), 2);
    EXPECT_FALSE(lines.last().endsWith(ellipsis));
}

TEST(PlainLabel, ShowsMarkupAsWrittenAndTakesTheHeightOfItsLines)
{
    PlainLabel label(QStringLiteral("<b>Tokyo</b> &amp; <i>server</i>"));
    label.setTextStyle(13);
    WidgetHarness::show(&label, 300);
    EXPECT_EQ(label.shownLines(), QStringList { QStringLiteral("<b>Tokyo</b> &amp; <i>server</i>") });
    EXPECT_EQ(label.accessibleName(), QStringLiteral("<b>Tokyo</b> &amp; <i>server</i>"));
    // One line's height is the font's line spacing rounded up to whole pixels.
    const int pitch = static_cast<int>(std::ceil(QFontMetricsF(label.font()).lineSpacing()));
    EXPECT_EQ(label.heightForWidth(300), pitch);

    label.setText(longDetail);
    label.setMaxLines(2);
    EXPECT_EQ(label.heightForWidth(200), 2 * pitch);
    // Zero lifts the limit, so the long text at 200 pixels needs more than two lines.
    label.setMaxLines(0);
    EXPECT_GT(label.heightForWidth(200), 2 * pitch);
}

TEST(MenuText, AmpersandsShowInsteadOfMakingShortcuts)
{
    // Each ampersand is doubled, so a pair becomes four and every one shows as a literal character
    // in a menu.
    EXPECT_EQ(menuText(QStringLiteral("R&D VPN && more")), QStringLiteral("R&&D VPN &&&& more"));
    EXPECT_EQ(menuText(QStringLiteral("Tokyo")), QStringLiteral("Tokyo"));
}
