/*
 * Table-driven checks of InstallProgress::parse, which reads the installer's progress text. Each
 * Row pairs a case name, raw text and the exact value parse must return. The rows require that
 * surrounding whitespace is trimmed while case and extra characters are not forgiven. A failed
 * reason is trimmed but keeps its inner line breaks. A step number before the slash is a signed
 * 64-bit integer, and the count after the slash is ignored. Anything else must give a
 * default-constructed InstallProgress.
 */
#include "builder/InstallProgress.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace {

using Kind = InstallProgress::Kind;

struct Row
{
    const char* name;
    const char* text;
    InstallProgress expected;

    // gtest prints a parameter through PrintTo, so a failing case shows its name instead of the
    // struct's raw bytes.
    friend void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
};

InstallProgress step(qint64 number, std::optional<QString> label)
{
    return { .kind = Kind::step, .step = number, .label = std::move(label), .reason = {} };
}

InstallProgress failed(const char* reason)
{
    return { .kind = Kind::failed, .step = 0, .label = std::nullopt, .reason = QString::fromUtf8(reason) };
}

const InstallProgress done { .kind = Kind::done, .step = 0, .label = std::nullopt, .reason = {} };
// What every unreadable row expects: parse must return a value-initialised InstallProgress.
const InstallProgress nothing {};

class ProgressText : public ::testing::TestWithParam<Row>
{
};

TEST_P(ProgressText, Reads)
{
    EXPECT_EQ(InstallProgress::parse(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// The generator turns each Row's name into the case's suffix, so names must stay unique and use
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(InstallProgress, ProgressText,
    ::testing::Values(Row { "Done", "done", done }, Row { "DoneWithSpaceAndLineBreak", " done\n", done },
        Row { "DoneCapitalised", "Done", nothing }, Row { "DoneAndMore", "done.", nothing },
        Row { "FailedWithReason", "failed:  disk full \n", failed("disk full") },
        Row { "FailedAlone", "failed:", failed("") },
        Row { "FailedReasonOverLines", "failed: first\nsecond", failed("first\nsecond") },
        Row { "StepWithLabel", "3/6 Installing packages\n", step(3, QStringLiteral("Installing packages")) },
        Row { "StepWithoutLabel", "4/6", step(4, std::nullopt) },
        Row { "StepCountNotRead", "2/x Keys", step(2, QStringLiteral("Keys")) },
        Row { "LabelAfterFirstSpace", "5/6  two  spaces", step(5, QStringLiteral(" two  spaces")) },
        Row { "SignedStep", "+2/6 a", step(2, QStringLiteral("a")) },
        Row { "NegativeStep", "-3/6 a", step(-3, QStringLiteral("a")) },
        Row { "FarOutStep", "9223372036854775807/6 a", step(std::numeric_limits<qint64>::max(), QStringLiteral("a")) },
        Row { "StepPastSixtyFourBits", "9223372036854775808/6 a", nothing },
        Row { "LetterBeforeSlash", "x/6 a", nothing }, Row { "NothingBeforeSlash", "/6 a", nothing },
        Row { "SignAlone", "-/6 a", nothing }, Row { "SpaceBeforeSlash", "3 /6 a", nothing },
        Row { "NoSlash", "3 of 6", nothing }, Row { "Empty", "", nothing }, Row { "Blank", " \n\t", nothing }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
