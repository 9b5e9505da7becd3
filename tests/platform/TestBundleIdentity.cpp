/*
 * Tests how a build number is read from text and from JSON, how BuildInfo is loaded from a
 * bundle's identity file, and where Bundle places its program and that file. parseBuildNumber
 * accepts only an optional sign followed by decimal digits that fit in 64 bits. fromJson takes the
 * number either as an integral JSON number or as text of that kind. ofBundle reads the JSON at
 * Bundle::identityFile and gives nothing when that file is missing or holds an array.
 */
#include "platform/BuildInfo.h"
#include "platform/Bundle.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct NumberRow
{
    const char* name;
    const char* text;
    // nullopt means the text must be rejected.
    std::optional<qint64> expected;
};

class BuildNumberText : public ::testing::TestWithParam<NumberRow>
{
};

TEST_P(BuildNumberText, IsAWholeDecimalIntegerOrNothing)
{
    EXPECT_EQ(BuildInfo::parseBuildNumber(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// The rows mark the bounds. INT64_MAX is accepted but twenty nines overflow. Blanks, hex prefixes
// and trailing letters are neither trimmed nor skipped. The otherDigits bytes must not count as
// decimal digits.
INSTANTIATE_TEST_SUITE_P(Rows, BuildNumberText,
    ::testing::Values(NumberRow { "plain", "42", 42 }, NumberRow { "plus", "+7", 7 }, NumberRow { "minus", "-3", -3 },
        NumberRow { "zero", "0", 0 }, NumberRow { "largest", "9223372036854775807", INT64_MAX },
        NumberRow { "beyondSixtyFourBits", "99999999999999999999", std::nullopt },
        NumberRow { "dotted", "1.2", std::nullopt }, NumberRow { "empty", "", std::nullopt },
        NumberRow { "signOnly", "+", std::nullopt }, NumberRow { "twoSigns", "+-5", std::nullopt },
        NumberRow { "leadingSpace", " 5", std::nullopt }, NumberRow { "trailingSpace", "5 ", std::nullopt },
        NumberRow { "hex", "0x10", std::nullopt }, NumberRow { "letters", "12a", std::nullopt },
        NumberRow { "otherDigits", "\xd9\xa3", std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BundleIdentity, BuildNumberAsNumberOrText)
{
    EXPECT_EQ(BuildInfo::fromJson(R"({"buildNumber": 12})").buildNumber, 12);
    EXPECT_EQ(BuildInfo::fromJson(R"({"buildNumber": "12"})").buildNumber, 12);
    EXPECT_EQ(BuildInfo::fromJson(R"({"buildNumber": "1.2"})").buildNumber, std::nullopt);
    // A fractional JSON number is rejected, not truncated to 1.
    EXPECT_EQ(BuildInfo::fromJson(R"({"buildNumber": 1.5})").buildNumber, std::nullopt);
    // JSON itself accepts this value, but it does not fit in 64 bits, so there is no build number.
    EXPECT_EQ(BuildInfo::fromJson(R"({"buildNumber": 99999999999999999999})").buildNumber, std::nullopt);
    EXPECT_EQ(BuildInfo::fromJson(R"({})").buildNumber, std::nullopt);
}

TEST(BundleIdentity, ReadFromTheBundlesIdentityFile)
{
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("Skerrow"));
    // Before the file is written the bundle directory does not exist, so no info comes back.
    EXPECT_FALSE(BuildInfo::ofBundle(bundle));

    ASSERT_TRUE(TestFiles::write(Bundle::identityFile(bundle),
        R"({"applicationId": "app.example.Test", "buildNumber": 31, "version": "3.1",
            "updatePublicKey": "key", "updateFeed": "https://updates.example.test/feed.xml"})"));
    const auto info = BuildInfo::ofBundle(bundle);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->applicationId, QStringLiteral("app.example.Test"));
    EXPECT_EQ(info->buildNumber, 31);
    EXPECT_EQ(info->version, QStringLiteral("3.1"));
    EXPECT_EQ(info->updatePublicKey, QStringLiteral("key"));
    EXPECT_EQ(info->updateFeed, QUrl(QStringLiteral("https://updates.example.test/feed.xml")));

    // A valid JSON document that is an array and not an object also gives no info.
    ASSERT_TRUE(TestFiles::write(Bundle::identityFile(bundle), "[1, 2]"));
    EXPECT_FALSE(BuildInfo::ofBundle(bundle));
}

TEST(BundleIdentity, LayoutOfABundle)
{
    // Both paths are fixed offsets below the bundle root.
    EXPECT_EQ(
        Bundle::program(QStringLiteral("/Applications/Skerrow")), QStringLiteral("/Applications/Skerrow/bin/skerrow"));
    EXPECT_EQ(Bundle::identityFile(QStringLiteral("/Applications/Skerrow")),
        QStringLiteral("/Applications/Skerrow/share/skerrow/bundle.json"));
}

} // namespace
