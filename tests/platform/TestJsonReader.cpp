/*
 * Checks JsonReader, which reads typed members from one JSON object and keeps a single ok flag for
 * the whole record. A failed read clears the flag but does not stop later reads. Optional readers
 * give nullopt for an absent or null member and fail only on a wrong type. Construction from
 * non-object values, full 64-bit integers, dates stored as seconds with a fraction, and string
 * arrays are also covered.
 */
#include "platform/JsonReader.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace {

JsonReader readerOf(const char* json)
{
    // Malformed JSON gives a null document whose object() is empty, so a typo in a test literal
    // would read as an empty object rather than fail loudly.
    return JsonReader(QJsonDocument::fromJson(QByteArray(json)).object());
}

} // namespace

// One member read at a time: whether the record stays ok and, for optionals, whether a value came.
struct MemberCase
{
    const char* name;
    const char* json; // the object holding member "m"
    // Names the reader to call, matched by the if-chain in the test below.
    const char* kind;
    // The expected r.ok() after that single read.
    bool ok;
    // Whether an optional reader returned a value; for required kinds the test leaves it true.
    bool present;
};

class JsonReaderMember : public ::testing::TestWithParam<MemberCase>
{
};

// A required member fails when absent; an optional one only when of the wrong type.
TEST_P(JsonReaderMember, RequiredAndOptional)
{
    const MemberCase& c = GetParam();
    JsonReader r = readerOf(c.json);
    const QLatin1StringView m("m");
    const std::string kind = c.kind;
    // Starts true so that required kinds, which set nothing here, compare against the true in
    // their rows.
    bool present = true;
    if (kind == "string") {
        r.string(m);
    } else if (kind == "optionalString") {
        present = r.optionalString(m).has_value();
    } else if (kind == "boolean") {
        r.boolean(m);
    } else if (kind == "optionalBoolean") {
        present = r.optionalBoolean(m).has_value();
    } else if (kind == "integer") {
        r.integer(m);
    } else if (kind == "optionalInteger") {
        present = r.optionalInteger(m).has_value();
    } else if (kind == "number") {
        r.number(m);
    } else if (kind == "date") {
        r.date(m);
    } else if (kind == "optionalDate") {
        present = r.optionalDate(m).has_value();
    } else if (kind == "object") {
        r.objectMember(m);
    } else if (kind == "optionalObject") {
        present = r.optionalObject(m).has_value();
    } else if (kind == "array") {
        r.array(m);
    } else {
        // FAIL returns from the test body, so a misspelt kind stops before the expectations.
        FAIL() << "unknown kind " << kind;
    }
    EXPECT_EQ(r.ok(), c.ok) << c.json;
    EXPECT_EQ(present, c.present) << c.json;
}

// Worth noting: an empty string and false are values, and 3.0 reads as an integer. 3.5, 1e300 and
// 2^63 do not fit a 64-bit integer and fail. Dates fail when given as text, so they are read from
// numbers only.
INSTANTIATE_TEST_SUITE_P(Reading, JsonReaderMember,
    ::testing::Values(MemberCase { "StringPresent", R"({"m":"x"})", "string", true, true },
        MemberCase { "StringEmptyIsAValue", R"({"m":""})", "string", true, true },
        MemberCase { "StringAbsent", R"({"other":"x"})", "string", false, true },
        MemberCase { "StringNull", R"({"m":null})", "string", false, true },
        MemberCase { "StringFromNumber", R"({"m":1})", "string", false, true },
        MemberCase { "StringFromArray", R"({"m":["x"]})", "string", false, true },
        MemberCase { "OptionalStringAbsent", R"({})", "optionalString", true, false },
        MemberCase { "OptionalStringNull", R"({"m":null})", "optionalString", true, false },
        MemberCase { "OptionalStringFromBool", R"({"m":true})", "optionalString", false, false },
        MemberCase { "BooleanFromText", R"({"m":"true"})", "boolean", false, true },
        MemberCase { "BooleanFromNumber", R"({"m":1})", "boolean", false, true },
        MemberCase { "BooleanFalseIsAValue", R"({"m":false})", "boolean", true, true },
        MemberCase { "OptionalBooleanAbsent", R"({})", "optionalBoolean", true, false },
        MemberCase { "OptionalBooleanFromText", R"({"m":"no"})", "optionalBoolean", false, false },
        MemberCase { "IntegerWhole", R"({"m":-42})", "integer", true, true },
        MemberCase { "IntegerWrittenWithFraction", R"({"m":3.0})", "integer", true, true },
        MemberCase { "IntegerWithFraction", R"({"m":3.5})", "integer", false, true },
        MemberCase { "IntegerFromText", R"({"m":"3"})", "integer", false, true },
        MemberCase { "IntegerHuge", R"({"m":1e300})", "integer", false, true },
        MemberCase { "IntegerBeyond64Bits", R"({"m":9223372036854775808})", "integer", false, true },
        MemberCase { "OptionalIntegerNull", R"({"m":null})", "optionalInteger", true, false },
        MemberCase { "OptionalIntegerFraction", R"({"m":0.5})", "optionalInteger", false, false },
        MemberCase { "NumberFromInteger", R"({"m":7})", "number", true, true },
        MemberCase { "NumberFromText", R"({"m":"7"})", "number", false, true },
        MemberCase { "DateFromText", R"({"m":"2023-11-14T22:13:20Z"})", "date", false, true },
        MemberCase { "DateAbsent", R"({})", "date", false, true },
        MemberCase { "OptionalDateNull", R"({"m":null})", "optionalDate", true, false },
        MemberCase { "OptionalDateFromText", R"({"m":"now"})", "optionalDate", false, false },
        MemberCase { "ObjectFromArray", R"({"m":[]})", "object", false, true },
        MemberCase { "OptionalObjectAbsent", R"({})", "optionalObject", true, false },
        MemberCase { "OptionalObjectFromText", R"({"m":"{}"})", "optionalObject", false, false },
        MemberCase { "ArrayFromObject", R"({"m":{}})", "array", false, true },
        MemberCase { "ArrayAbsent", R"({})", "array", false, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonReader, OneFailureFailsTheWholeRecord)
{
    JsonReader r = readerOf(R"({"a":"x","b":2,"c":"late","unknown":[1]})");
    EXPECT_EQ(r.string(QLatin1String("a")), QStringLiteral("x"));
    // Fails because b is a number. The reader goes on, and c still reads correctly afterwards.
    r.string(QLatin1String("b"));
    EXPECT_EQ(r.string(QLatin1String("c")), QStringLiteral("late"));
    // The unread member "unknown" plays no part; only the failed read of b makes the record fail.
    EXPECT_FALSE(r.ok());

    JsonReader marked = readerOf(R"({"stage":9})");
    EXPECT_EQ(marked.integer(QLatin1String("stage")), 9);
    EXPECT_TRUE(marked.ok());
    // fail() lets a caller mark a record bad after reads that all succeeded.
    marked.fail();
    EXPECT_FALSE(marked.ok());
}

TEST(JsonReader, AValueThatIsNoObjectFails)
{
    // A value that is not an object makes the reader fail at once, before any member is read. An
    // empty object is fine.
    EXPECT_FALSE(JsonReader(QJsonValue(QStringLiteral("x"))).ok());
    EXPECT_FALSE(JsonReader(QJsonValue(QJsonArray())).ok());
    EXPECT_FALSE(JsonReader(QJsonValue()).ok());
    EXPECT_TRUE(JsonReader(QJsonValue(QJsonObject())).ok());
}

TEST(JsonReader, IntegersKeepAll64Bits)
{
    // qint64 max cannot be held exactly by a double, so these reads pass only if the integer never
    // goes through one.
    JsonReader r = readerOf(R"({"max":9223372036854775807,"min":-9223372036854775808,"big":4503599627370497})");
    EXPECT_EQ(r.integer(QLatin1String("max")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(r.integer(QLatin1String("min")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(r.integer(QLatin1String("big")), 4503599627370497);
    EXPECT_TRUE(r.ok());
}

TEST(JsonReader, DatesAreSecondsWithAFraction)
{
    JsonReader r = readerOf(R"({"d":1700000000.25,"whole":0,"early":-1.5})");
    // 1700000000.25 seconds is 1700000000250 ms; -1.5 seconds before the epoch is -1500 ms.
    EXPECT_EQ(r.date(QLatin1String("d")).toMSecsSinceEpoch(), 1'700'000'000'250);
    EXPECT_EQ(r.date(QLatin1String("whole")).toMSecsSinceEpoch(), 0);
    EXPECT_EQ(r.date(QLatin1String("early")).toMSecsSinceEpoch(), -1500);
    EXPECT_TRUE(r.ok());

    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC);
    EXPECT_DOUBLE_EQ(JsonReader::dateValue(date).toDouble(), 1'700'000'000.25);
    // Writing a date with dateValue and reading it back gives the same millisecond.
    EXPECT_EQ(JsonReader::dateFromSeconds(JsonReader::dateValue(date).toDouble()), date);
    // A date far outside any calendar still reads without overflow.
    EXPECT_TRUE(JsonReader::dateFromSeconds(1e300).isValid());
}

TEST(JsonReader, StringsNeedEveryElementToBeAString)
{
    EXPECT_EQ(JsonReader::strings(QJsonArray { QStringLiteral("a"), QStringLiteral("tag:b") }),
        (QStringList { QStringLiteral("a"), QStringLiteral("tag:b") }));
    // An empty array is an empty list, not a failure.
    EXPECT_EQ(JsonReader::strings(QJsonArray()), QStringList());
    EXPECT_FALSE(JsonReader::strings(QJsonArray { QStringLiteral("a"), 1 }));
    EXPECT_FALSE(JsonReader::strings(QJsonArray { QStringLiteral("a"), QJsonValue() }));
    // A value that is not an array fails as well.
    EXPECT_FALSE(JsonReader::strings(QJsonObject { { QStringLiteral("a"), QStringLiteral("b") } }));
}
