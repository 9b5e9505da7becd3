/*
 * Tests Appcast::parse, which reads an RSS feed into AppcastItem values, and Appcast::newest,
 * which picks an update above a given build number. The feed helper wraps item markup in a fixed
 * channel envelope, so each test only has to state its items. Parsing returns a list, possibly
 * empty, or nothing when the document is not a well-formed feed. Items it cannot use are dropped
 * one by one, without failing the rest of the feed. newest works on such a list together with the
 * running build's number, which may be unknown.
 */
#include "platform/Appcast.h"

#include <gtest/gtest.h>

namespace {

// Concatenates the raw strings around the items. The envelope's namespace declaration is what lets
// the sparkle-prefixed elements and attributes in the items resolve.
QByteArray feed(const QByteArray& items)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Skerrow</title>
)" + items
        + R"(
  </channel>
</rss>
)";
}

TEST(Appcast, ReadsVersionsAndEnclosures)
{
    // The three items give their version data in different ways: as child elements, as attributes
    // on the enclosure, and with some parts missing.
    const auto items = Appcast::parse(feed(R"(
    <item>
      <title>Version 1.2</title>
      <description><![CDATA[<p>Faster <b>set-up</b></p>]]></description>
      <sparkle:version>12</sparkle:version>
      <sparkle:shortVersionString>1.2</sparkle:shortVersionString>
      <enclosure url="https://updates.example.test/Skerrow-12.tar.gz" length="1234" type="application/gzip"
                 sparkle:edSignature="c2lnbmF0dXJl"/>
    </item>
    <item>
      <enclosure url="https://updates.example.test/Skerrow-13.tar.gz" sparkle:version="13"
                 sparkle:shortVersionString="1.3" sparkle:edSignature=" c2ln "/>
    </item>
    <item>
      <sparkle:version>14</sparkle:version>
      <enclosure url="https://updates.example.test/Skerrow-14.tar.gz" length="-5"/>
    </item>)"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3);
    EXPECT_EQ(items->at(0).version, 12);
    EXPECT_EQ(items->at(0).displayVersion, QStringLiteral("1.2"));
    EXPECT_EQ(items->at(0).url, QUrl(QStringLiteral("https://updates.example.test/Skerrow-12.tar.gz")));
    EXPECT_EQ(items->at(0).length, 1234);
    // The signature is compared as the text found in the feed, and no decoding of it is checked.
    EXPECT_EQ(items->at(0).signature, QStringLiteral("c2lnbmF0dXJl"));
    EXPECT_EQ(items->at(1).version, 13);
    EXPECT_EQ(items->at(1).displayVersion, QStringLiteral("1.3"));
    EXPECT_EQ(items->at(1).length, std::nullopt);
    // Blanks around the attribute value are trimmed.
    EXPECT_EQ(items->at(1).signature, QStringLiteral("c2ln"));
    // Without a short version the build number is what users see; a negative length is no length.
    EXPECT_EQ(items->at(2).displayVersion, QStringLiteral("14"));
    EXPECT_EQ(items->at(2).length, std::nullopt);
    EXPECT_TRUE(items->at(2).signature.isEmpty());
}

TEST(Appcast, LeavesOutItemsItCannotUse)
{
    // Only the last item survives. The one with 1.2 has no whole number, the next overflows, one
    // has no enclosure, one has a relative URL, and one uses an unprefixed version element.
    const auto items = Appcast::parse(feed(R"(
    <item><sparkle:version>1.2</sparkle:version><enclosure url="https://x.example.test/a.tar.gz"/></item>
    <item><sparkle:version>99999999999999999999</sparkle:version><enclosure url="https://x.example.test/b.tar.gz"/></item>
    <item><sparkle:version>5</sparkle:version></item>
    <item><sparkle:version>6</sparkle:version><enclosure url="relative.tar.gz"/></item>
    <item><version>7</version><enclosure url="https://x.example.test/c.tar.gz"/></item>
    <item><sparkle:version>8</sparkle:version><enclosure url="https://x.example.test/d.tar.gz"/></item>)"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1);
    EXPECT_EQ(items->at(0).version, 8);
}

TEST(Appcast, ADocumentThatIsNoFeedIsNone)
{
    EXPECT_FALSE(Appcast::parse("<html><body>Not found</body></html>"));
    // An unclosed item makes the XML malformed, and that gives no result at all, not a partial
    // list.
    EXPECT_FALSE(Appcast::parse(feed("<item><sparkle:version>3</sparkle:version>")));
    EXPECT_FALSE(Appcast::parse(""));
    // A valid channel with no items gives an empty list, which is distinct from having no result.
    EXPECT_TRUE(Appcast::parse(feed(""))->isEmpty());
}

TEST(Appcast, NewestAboveOurs)
{
    // Only version is set, so newest is judged on version alone here.
    QList<AppcastItem> items(3);
    items[0].version = 11;
    items[1].version = 15;
    items[2].version = 13;
    // With ours at 12, both 13 and 15 are newer, and the largest, 15, wins even though it sits in
    // the middle of the list.
    EXPECT_EQ(Appcast::newest(items, 12)->version, 15);
    // The comparison is strict: an item equal to our own build is not offered.
    EXPECT_FALSE(Appcast::newest(items, 15));
    EXPECT_FALSE(Appcast::newest(items, 20));
    // An unknown own version accepts every item, so the highest one is offered.
    EXPECT_EQ(Appcast::newest(items, std::nullopt)->version, 15);
    EXPECT_FALSE(Appcast::newest({}, 1));
}

} // namespace
