// Every character outside ASCII that the program writes into a shown text draws as a glyph with
// the fonts the machine set-up installs, in the application's font or one of the fallbacks Qt
// picks for it, never as the empty box of a missing glyph.
#include "ui/Theme.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>

namespace {

struct ShownText
{
    // The source file and line the text is written on, as the row's name.
    std::string name;
    QString text;
};

void PrintTo(const ShownText& shown, std::ostream* out)
{
    *out << shown.name << ": " << shown.text.toStdString();
}

// Reads the escapes of a C++ string literal that can stand for a character outside ASCII; the
// others stay as they are written (they are ASCII either way).
QString decoded(const QString& literal)
{
    QString text;
    for (qsizetype i = 0; i < literal.size(); ++i) {
        if (literal[i] != QLatin1Char('\\') || i + 1 >= literal.size()) {
            text += literal[i];
            continue;
        }
        const QChar kind = literal[i + 1];
        const int digits = kind == QLatin1Char('u') ? 4 : kind == QLatin1Char('U') ? 8 : 0;
        if (digits == 0 || i + 1 + digits >= literal.size()) {
            text += literal.mid(i, 2);
            ++i;
            continue;
        }
        bool ok = false;
        const char32_t point = literal.mid(i + 2, digits).toUInt(&ok, 16);
        text += ok ? QString::fromUcs4(&point, 1) : literal.mid(i, 2 + digits);
        i += 1 + digits;
    }
    return text;
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Whether the quote at `at` stands inside a number (1'000, 0xFF'FF) rather than opening a
// character literal (u8'a', '\n').
bool inNumber(const QString& source, qsizetype at)
{
    if (at + 1 >= source.size() || !isHexDigit(source[at + 1])) {
        return false;
    }
    qsizetype start = at;
    while (start > 0
        && (isHexDigit(source[start - 1]) || source[start - 1] == QLatin1Char('\'')
            || source[start - 1] == QLatin1Char('x') || source[start - 1] == QLatin1Char('X'))) {
        --start;
    }
    return start < at && source[start].isDigit();
}

// The string literals of one C++ source file with the line each starts on, comments and
// character literals skipped.
std::vector<std::pair<int, QString>> literalsOf(const QString& source)
{
    std::vector<std::pair<int, QString>> literals;
    int line = 1;
    qsizetype i = 0;
    const qsizetype size = source.size();
    const auto at = [&](qsizetype k) { return k < size ? source[k] : QChar(); };
    while (i < size) {
        const QChar c = source[i];
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('/')) {
            while (i < size && source[i] != QLatin1Char('\n')) {
                ++i;
            }
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            i += 2;
            while (i < size && !(source[i] == QLatin1Char('*') && at(i + 1) == QLatin1Char('/'))) {
                line += source[i] == QLatin1Char('\n') ? 1 : 0;
                ++i;
            }
            i += 2;
        } else if (c == QLatin1Char('R') && at(i + 1) == QLatin1Char('"')) {
            // A raw literal: R"delimiter( ... )delimiter"
            const qsizetype open = source.indexOf(QLatin1Char('('), i + 2);
            const QString close = QLatin1Char(')') + source.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const qsizetype end = source.indexOf(close, open);
            const QString body = source.mid(open + 1, end - open - 1);
            literals.emplace_back(line, body);
            line += static_cast<int>(body.count(QLatin1Char('\n')));
            i = end + close.size();
        } else if (c == QLatin1Char('\'') && inNumber(source, i)) {
            ++i; // a digit separator, as in 20'000
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int startLine = line;
            QString body;
            ++i;
            while (i < size && source[i] != c) {
                if (source[i] == QLatin1Char('\\')) {
                    body += source[i];
                    ++i;
                }
                body += at(i);
                ++i;
            }
            ++i;
            if (c == QLatin1Char('"')) {
                literals.emplace_back(startLine, decoded(body));
            }
        } else {
            ++i;
        }
    }
    return literals;
}

bool outsideAscii(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0x7f; });
}

std::vector<ShownText> shownTexts()
{
    std::vector<ShownText> texts;
    std::map<std::string, int> taken;
    QDirIterator it(QStringLiteral(SKERROW_SOURCE_DIR "/src"), { QStringLiteral("*.cpp"), QStringLiteral("*.h") },
        QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext()) {
        paths += it.next();
    }
    paths.sort();
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const auto& [line, text] : literalsOf(QString::fromUtf8(file.readAll()))) {
            if (!outsideAscii(text)) {
                continue;
            }
            std::string name = QFileInfo(path).completeBaseName().toStdString() + "_" + std::to_string(line);
            const int seen = taken[name]++;
            if (seen > 0) {
                name += "_" + std::to_string(seen + 1);
            }
            texts.push_back({ name, text });
        }
    }
    return texts;
}

// The characters of `text` that draw as no glyph in `font` or in any font Qt falls back to.
QString missingCharacters(const QString& text, const QFont& font)
{
    QString missing;
    const QList<uint> points = text.toUcs4();
    for (const uint point : points) {
        const auto character = static_cast<char32_t>(point);
        if (point < 0x80 || QChar::isSpace(character)) {
            continue;
        }
        const QString one = QString::fromUcs4(&character, 1);
        QTextLayout layout(one, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        bool drawn = false;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QList<quint32> glyphs = run.glyphIndexes();
            drawn = !glyphs.isEmpty() && std::none_of(glyphs.cbegin(), glyphs.cend(), [](quint32 g) { return g == 0; })
                && run.rawFont().supportsCharacter(character);
        }
        if (!drawn) {
            missing += one;
        }
    }
    return missing;
}

// The faces the views write text in: body text, semibold labels and bold titles.
std::vector<QFont> shownFonts()
{
    return { Theme::font(13), Theme::font(10, QFont::DemiBold), Theme::font(11, QFont::Bold) };
}

} // namespace

class EveryShownText : public ::testing::TestWithParam<ShownText>
{
};

TEST_P(EveryShownText, DrawsEveryCharacter)
{
    for (const QFont& font : shownFonts()) {
        const QString missing = missingCharacters(GetParam().text, font);
        EXPECT_TRUE(missing.isEmpty()) << "no glyph for " << missing.toStdString() << " of \""
                                       << GetParam().text.toStdString() << "\" in " << font.toString().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, EveryShownText, ::testing::ValuesIn(shownTexts()),
    [](const ::testing::TestParamInfo<ShownText>& info) { return info.param.name; });

// The scan still finds the texts, escaped and written out alike: the marks the views use
// outside ASCII are all among them.
TEST(ShownCharacters, TheSourcesAreReadForEveryMark)
{
    std::set<char32_t> found;
    for (const ShownText& shown : shownTexts()) {
        for (const uint point : shown.text.toUcs4()) {
            found.insert(static_cast<char32_t>(point));
        }
    }
    for (const char32_t mark : { U'\u203A', U'\u2039', U'\u2026', U'\u00B7', U'\u2022', U'\u2013' }) {
        EXPECT_TRUE(found.count(mark)) << "U+" << std::hex << static_cast<unsigned>(mark);
    }
}

TEST(ShownCharacters, ACharacterNoFontHasIsSeenAsMissing)
{
    // An Egyptian hieroglyph: no font the set-up installs draws it.
    const QString hieroglyph = QString::fromUcs4(U"\U00013000", 1);
    EXPECT_EQ(
        missingCharacters(QStringLiteral("a") + hieroglyph, Theme::font(13)).toStdString(), hieroglyph.toStdString());
}

TEST(ShownCharacters, LiteralsAreReadWithTheirEscapesAndLines)
{
    const auto literals = literalsOf(QStringLiteral("// \"not \u2026 this\"\nauto a = QStringLiteral(\"x \\u203A "
                                                    "y\");\n/* \"nor\n this\" */ auto b = \"\\\"\u00E9\";\n"));
    ASSERT_EQ(literals.size(), 2U);
    EXPECT_EQ(literals[0], std::make_pair(2, QStringLiteral("x \u203A y")));
    EXPECT_EQ(literals[1], std::make_pair(4, QStringLiteral("\\\"\u00E9")));
    // Digit separators open no character literal.
    const auto numbers = literalsOf(QStringLiteral("int a = 20'000 + 0xFF'FF + 'x' + u8'y';\nauto b = \"\u2026\";"));
    ASSERT_EQ(numbers.size(), 1U);
    EXPECT_EQ(numbers[0], std::make_pair(2, QStringLiteral("\u2026")));
}
