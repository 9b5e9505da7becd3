#pragma once

#include "platform/AppcastItem.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The update feed: an RSS document whose items each offer one release, with the updater's
// elements and attributes in their own XML namespace:
//
//     <rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
//       <channel><item>
//         <sparkle:version>12</sparkle:version>
//         <sparkle:shortVersionString>1.2</sparkle:shortVersionString>
//         <enclosure url="https://…/Skerrow-12.tar.xz" length="1234" sparkle:edSignature="…"/>
//       </item></channel>
//     </rss>
//
// The version and short version may instead be attributes of the enclosure.
namespace Appcast {

extern const QString namespaceUri;

// The usable items in feed order; an item without an archive address or a whole-number version
// is left out. None when the document is not a well-formed RSS feed.
std::optional<QList<AppcastItem>> parse(const QByteArray& xml);

// The item with the highest version above `ours` (an unknown own version counts as 0).
std::optional<AppcastItem> newest(const QList<AppcastItem>& items, std::optional<qint64> ours);

} // namespace Appcast
