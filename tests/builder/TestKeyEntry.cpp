// The rules that take a text as a provider API key, and what the builder remembers of keys.
#include "builder/KeyEntry.h"
#include "fakes/FakeSecretStore.h"
#include "platform/Cancelled.h"
#include "provider/KeychainError.h"
#include "provider/VultrError.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace {

// Thirty-six upper-case letters and digits. Most rule rows derive from it by cutting, lengthening,
// lowering or swapping one character, so each row differs from a real key in one respect.
const QString providerKey = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

// One case for both rules: clipboard is what looksLikeKey must answer and paste is what
// fitsPasteRule must answer for the same text, while name becomes the test's name.
struct RuleRow
{
    const char* name;
    QString text;
    bool clipboard;
    bool paste;
};

// googletest finds this through argument-dependent lookup, so a failing case is reported by its
// name rather than as the raw bytes of the struct.
void PrintTo(const RuleRow& row, std::ostream* out)
{
    *out << row.name;
}

// Joins times copies of piece; zero or a negative count gives an empty string.
QString repeated(const QString& piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// U+1F469 U+200D U+1F4BB, "woman technologist": three code points, five code units, one
// character as a person counts it.
const QString technologist = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB");

} // namespace

class KeyRuleTest : public ::testing::TestWithParam<RuleRow>
{
};

// Checking both rules on one text makes each row record where the two part: the clipboard rule
// wants the exact 36-character shape, while the paste rule wants only 20 to 128 characters with no
// white space.
TEST_P(KeyRuleTest, DecidesAsTheRuleSays)
{
    const RuleRow& row = GetParam();
    EXPECT_EQ(KeyEntry::looksLikeKey(row.text), row.clipboard);
    EXPECT_EQ(KeyEntry::fitsPasteRule(row.text), row.paste);
}

// Across the rows, the clipboard rule takes only the unchanged provider key. The paste rule takes
// 35 or 37 characters, lower case, dashes, a full-width letter and combining marks, and refuses
// any inner space, tab, no-break, ideographic or line-separator space, a line end and the empty
// text. Bounds are counted in characters: 19 is refused, 20 and 128 are taken, 129 is refused. The
// last argument turns each row's name into the parameter name, which googletest requires to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(KeyEntry, KeyRuleTest,
    ::testing::Values(RuleRow { "ProviderKey", providerKey, true, true },
        RuleRow { "ThirtyFiveCharacters", providerKey.left(35), false, true },
        RuleRow { "ThirtySevenCharacters", providerKey + QLatin1Char('A'), false, true },
        RuleRow { "LowerCase", providerKey.toLower(), false, true },
        RuleRow { "Dashed", providerKey.left(35).replace(8, 1, QLatin1Char('-')) + QLatin1Char('A'), false, true },
        RuleRow { "InnerSpace", providerKey.left(18) + QLatin1Char(' ') + providerKey.mid(19), false, false },
        RuleRow { "TrailingLineEndIsNotTrimmedByTheRuleItself", providerKey + QLatin1Char('\n'), false, false },
        RuleRow { "FullWidthLetterIsNoKeyCharacter", providerKey.left(35) + QChar(0xFF21), false, true },
        RuleRow { "CombiningMarkOnALetter", providerKey.left(35) + QStringLiteral("A\u0301"), false, true },
        RuleRow { "NineteenCharacters", repeated(QStringLiteral("k"), 19), false, false },
        RuleRow { "TwentyCharacters", repeated(QStringLiteral("k"), 20), false, true },
        RuleRow { "OneHundredTwentyEight", repeated(QStringLiteral("k"), 128), false, true },
        RuleRow { "OneHundredTwentyNine", repeated(QStringLiteral("k"), 129), false, false },
        // 20 characters a person sees, 100 code units: counted as 20.
        RuleRow { "TwentyJoinedEmoji", repeated(technologist, 20), false, true },
        RuleRow { "NineteenJoinedEmoji", repeated(technologist, 19), false, false },
        // 128 characters of 2 code units each: counted as 128, not 256.
        RuleRow { "LettersWithCombiningMarks", repeated(QStringLiteral("e\u0301"), 128), false, true },
        RuleRow { "TabInside",
            repeated(QStringLiteral("k"), 10) + QLatin1Char('\t') + repeated(QStringLiteral("k"), 10), false, false },
        RuleRow { "NoBreakSpaceInside",
            repeated(QStringLiteral("k"), 10) + QChar(0x00A0) + repeated(QStringLiteral("k"), 10), false, false },
        RuleRow { "IdeographicSpaceInside",
            repeated(QStringLiteral("k"), 10) + QChar(0x3000) + repeated(QStringLiteral("k"), 10), false, false },
        RuleRow { "LineSeparatorInside",
            repeated(QStringLiteral("k"), 10) + QChar(0x2028) + repeated(QStringLiteral("k"), 10), false, false },
        RuleRow { "Empty", QString(), false, false }),
    [](const auto& info) { return std::string(info.param.name); });

// Counting follows grapheme clusters: the joined emoji sequence is one, e with a combining acute
// followed by x is two, and a carriage return followed by a line feed is one.
TEST(KeyEntry, CountsCharactersAsAPersonDoes)
{
    EXPECT_EQ(KeyEntry::characterCount(QString()), 0);
    EXPECT_EQ(KeyEntry::characterCount(technologist), 1);
    EXPECT_EQ(KeyEntry::characterCount(QStringLiteral("e\u0301x")), 2);
    EXPECT_EQ(KeyEntry::characterCount(QStringLiteral("\r\n")), 1);
}

// googletest builds a new fixture for every test, so each test starts with an empty store and a
// KeyEntry that has tried and kept nothing. The store is shared so a test can set its secret after
// KeyEntry already holds it.
class KeyMemoryTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeSecretStore> secret = std::make_shared<FakeSecretStore>();
    std::shared_ptr<KeyEntry> keys = std::make_shared<KeyEntry>(secret);
};

TEST_F(KeyMemoryTest, TheClipboardOffersATrimmedKeyOnlyOnce)
{
    // Leading spaces and the trailing CR LF are trimmed before the rule is applied; the rule
    // itself refuses a trailing line end, as the TrailingLineEnd row shows.
    EXPECT_EQ(keys->takeFromClipboard(QStringLiteral("  ") + providerKey + QStringLiteral("\r\n")), providerKey);
    EXPECT_EQ(keys->lastTriedKey(), providerKey);
    // Still on the clipboard the next time the panel opens: not tried again.
    EXPECT_EQ(keys->takeFromClipboard(providerKey), std::nullopt);
    // Only after forgetting does the same clipboard text count as new again.
    keys->forgetLastTried();
    EXPECT_EQ(keys->takeFromClipboard(providerKey), providerKey);
}

TEST_F(KeyMemoryTest, TheClipboardIgnoresWhatIsNoKeyAndRemembersNothing)
{
    // An absent clipboard and a lower-case text, which the clipboard rule refuses, both give
    // nothing and leave no last tried key.
    EXPECT_EQ(keys->takeFromClipboard(std::nullopt), std::nullopt);
    EXPECT_EQ(keys->takeFromClipboard(providerKey.toLower()), std::nullopt);
    EXPECT_EQ(keys->lastTriedKey(), std::nullopt);
}

TEST_F(KeyMemoryTest, ThePasteButtonTakesTheSameKeyAgain)
{
    // Lower case with dashes and 24 characters, so only the paste rule accepts it.
    const QString dashed = QStringLiteral("abcd-efgh-ijkl-mnop-qrst");
    EXPECT_EQ(keys->takeFromPaste(QLatin1Char('\t') + dashed + QLatin1Char('\n')), dashed);
    // Unlike the clipboard, a paste of the key already tried is returned again.
    EXPECT_EQ(keys->takeFromPaste(dashed), dashed);
    EXPECT_EQ(keys->lastTriedKey(), dashed);
}

TEST_F(KeyMemoryTest, ARefusedPasteLeavesTheLastTriedKey)
{
    keys->takeFromPaste(providerKey);
    EXPECT_EQ(keys->takeFromPaste(std::nullopt), std::nullopt);
    // Five characters is below the paste rule's minimum of 20.
    EXPECT_EQ(keys->takeFromPaste(QStringLiteral("short")), std::nullopt);
    EXPECT_EQ(keys->lastTriedKey(), providerKey);
}

TEST_F(KeyMemoryTest, TheSavedKeyIsTheKeychainsElseTheRetryKey)
{
    // savedKey is awaited through runTask; with an empty keychain and no retry key it gives
    // nothing.
    EXPECT_EQ(runTask([&] { return keys->savedKey(); }), std::nullopt);
    // A failure of kind other keeps the key for a retry, which savedKey falls back on.
    runTask([&] { return keys->failed(QStringLiteral("kept-for-retry"), KeyEntry::Failure::other); });
    EXPECT_EQ(runTask([&] { return keys->savedKey(); }), QStringLiteral("kept-for-retry"));
    // Reading it does not use it up.
    EXPECT_EQ(runTask([&] { return keys->savedKey(); }), QStringLiteral("kept-for-retry"));
    EXPECT_EQ(keys->retryKey(), QStringLiteral("kept-for-retry"));
    // Once the keychain holds a value, it wins over the retry key.
    secret->secret = QStringLiteral("from-keychain");
    EXPECT_EQ(runTask([&] { return keys->savedKey(); }), QStringLiteral("from-keychain"));
}

TEST_F(KeyMemoryTest, AnAcceptedKeyIsKeptEvenWhenTheKeychainRefusesIt)
{
    secret->refuseSet = true;
    // accepted passes on the keychain's refusal, yet the key stays in memory, so both retryKey and
    // savedKey still return it.
    EXPECT_THROW(runTask([&] { return keys->accepted(providerKey); }), KeychainError);
    EXPECT_EQ(secret->secret, std::nullopt);
    EXPECT_EQ(keys->retryKey(), providerKey);
    EXPECT_EQ(runTask([&] { return keys->savedKey(); }), providerKey);
}

// One provider outcome: the error thrown, the kind classify must give it, and what failed must
// leave behind, namely a keychain value, the failed key as retry key, and a last tried key.
struct FailureRow
{
    const char* name;
    std::exception_ptr error;
    KeyEntry::Failure failure;
    bool keychainKept;
    bool retryKeyIsTheKey;
    bool lastTriedKept;
};

void PrintTo(const FailureRow& row, std::ostream* out)
{
    *out << row.name;
}

class KeyFailureTest : public KeyMemoryTest, public ::testing::WithParamInterface<FailureRow>
{
};

TEST_P(KeyFailureTest, ChangesTheKeysAsTheErrorSays)
{
    const FailureRow& row = GetParam();
    // Before the failure, the keychain holds a value, a previous key is kept for retry, and the
    // provider key is the last tried. The second paste sets it as last tried whatever the earlier
    // failed call did to it.
    secret->secret = QStringLiteral("stored");
    keys->takeFromPaste(providerKey);
    runTask([&] { return keys->failed(QStringLiteral("previous-key-1234567"), KeyEntry::Failure::other); });
    keys->takeFromPaste(providerKey);

    const KeyEntry::Failure failure = KeyEntry::classify(row.error);
    EXPECT_EQ(failure, row.failure);
    runTask([&] { return keys->failed(providerKey, failure); });
    EXPECT_EQ(secret->secret.has_value(), row.keychainKept);
    // When the failed key is not kept, an invalid key drops the retry key altogether, while the
    // other kinds leave the previous one in place.
    EXPECT_EQ(keys->retryKey(),
        row.retryKeyIsTheKey
            ? std::optional(providerKey)
            : (row.failure == KeyEntry::Failure::invalidKey ? std::nullopt
                                                            : std::optional(QStringLiteral("previous-key-1234567"))));
    EXPECT_EQ(keys->lastTriedKey().has_value(), row.lastTriedKept);
}

// Only an invalid key empties the keychain. Cancelling and an invalid key keep the last tried key.
// Unreachable, needs-billing and an error of another type such as KeychainError all classify as
// other and keep the failed key for retry.
INSTANTIATE_TEST_SUITE_P(KeyEntry, KeyFailureTest,
    ::testing::Values(FailureRow { "Cancelled", std::make_exception_ptr(Cancelled()), KeyEntry::Failure::cancelled,
                          true, false, true },
        FailureRow { "InvalidKey", std::make_exception_ptr(VultrError::invalidKey()), KeyEntry::Failure::invalidKey,
            false, false, true },
        FailureRow { "NetworkNotAllowed", std::make_exception_ptr(VultrError::networkNotAllowed()),
            KeyEntry::Failure::networkNotAllowed, true, false, false },
        FailureRow { "Unreachable", std::make_exception_ptr(VultrError::unreachable()), KeyEntry::Failure::other, true,
            true, false },
        FailureRow { "NeedsBilling", std::make_exception_ptr(VultrError::needsBilling()), KeyEntry::Failure::other,
            true, true, false },
        FailureRow {
            "SomethingElse", std::make_exception_ptr(KeychainError(3)), KeyEntry::Failure::other, true, true, false }),
    [](const auto& info) { return std::string(info.param.name); });
