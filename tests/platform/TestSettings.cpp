/*
 * Tests the Settings store against an INI file in a fresh temporary folder for each test. It
 * checks that contains tells a key that was never written apart from one written as false or as an
 * empty list. It also checks that booleans, strings, string lists and raw data come back unchanged
 * after the store is destroyed and reopened on the same file, and how a text value reads as a
 * boolean.
 */
#include "platform/Settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

class SettingsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Members are initialised in declaration order, so dir already exists when path is built from
    // it.
    QString path = dir.filePath(QStringLiteral("Skerrow.ini"));
};

TEST_F(SettingsTest, ContainsTellsNeverSetFromFalseOrEmpty)
{
    Settings settings(path);
    EXPECT_FALSE(settings.contains(QStringLiteral("pausedForServerSetup")));
    // An unset boolean also reads false, so only contains can tell it apart from a stored false.
    EXPECT_FALSE(settings.boolean(QStringLiteral("pausedForServerSetup")));
    settings.setBoolean(QStringLiteral("pausedForServerSetup"), false);
    EXPECT_TRUE(settings.contains(QStringLiteral("pausedForServerSetup")));
    // An empty list still counts as set until remove deletes the key.
    settings.setStringList(QStringLiteral("funnelReported"), {});
    EXPECT_TRUE(settings.contains(QStringLiteral("funnelReported")));
    EXPECT_TRUE(settings.stringList(QStringLiteral("funnelReported")).isEmpty());
    settings.remove(QStringLiteral("funnelReported"));
    EXPECT_FALSE(settings.contains(QStringLiteral("funnelReported")));
}

TEST_F(SettingsTest, ValuesSurviveAReopen)
{
    const QByteArray json = R"({"answers":{"why":["privacy"]},"position":2})";
    {
        Settings settings(path);
        settings.setBoolean(QStringLiteral("interviewDone"), true);
        settings.setString(QStringLiteral("mode"), QStringLiteral("global"));
        settings.setStringList(QStringLiteral("one"), { QStringLiteral("build_ok") });
        // The item containing a comma checks that list entries are not split on commas when read
        // back.
        settings.setStringList(QStringLiteral("two"), { QStringLiteral("a, b"), QStringLiteral("c") });
        settings.setData(QStringLiteral("interview"), json);
    }
    // This store reopens the same file after the first one was destroyed at the closing brace.
    Settings settings(path);
    EXPECT_TRUE(settings.boolean(QStringLiteral("interviewDone")));
    EXPECT_EQ(settings.string(QStringLiteral("mode")), QStringLiteral("global"));
    EXPECT_EQ(settings.stringList(QStringLiteral("one")), QStringList { QStringLiteral("build_ok") });
    EXPECT_EQ(
        settings.stringList(QStringLiteral("two")), (QStringList { QStringLiteral("a, b"), QStringLiteral("c") }));
    EXPECT_EQ(settings.data(QStringLiteral("interview")), json);
    EXPECT_EQ(settings.string(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(settings.data(QStringLiteral("missing")), std::nullopt);
}

TEST_F(SettingsTest, ATextThatIsNotABooleanReadsFalse)
{
    Settings settings(path);
    // A string such as yes is not taken as true by boolean.
    settings.setString(QStringLiteral("flag"), QStringLiteral("yes"));
    EXPECT_FALSE(settings.boolean(QStringLiteral("flag")));
}
