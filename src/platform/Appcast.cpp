/*
 * Parses the update feed with a streaming XML reader. parse walks the document keeping a stack of
 * open element names and hands each item directly under rss/channel to readItem, which gathers its
 * raw fields; itemFrom then turns those into an AppcastItem or drops the item. The updater's
 * elements and attributes are matched by namespace URI, not by prefix. newest picks the release to
 * offer from the parsed list.
 */
#include "platform/Appcast.h"

#include "platform/BuildInfo.h"

#include <QXmlStreamReader>

namespace Appcast {

const QString namespaceUri = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

namespace {

struct Fields
{
    QString version;
    QString shortVersion;
    QString url;
    QString length;
    QString signature;
    bool hasEnclosure = false;
};

void readEnclosure(const QXmlStreamAttributes& attributes, Fields& fields)
{
    // An item with several enclosures keeps the last one's address, length and signature.
    fields.hasEnclosure = true;
    fields.url = attributes.value(QLatin1String("url")).toString();
    fields.length = attributes.value(QLatin1String("length")).toString();
    fields.signature = attributes.value(namespaceUri, QLatin1String("edSignature")).toString();
    // Version attributes override only when present, and whichever of attribute or element comes
    // later in the item wins.
    if (attributes.hasAttribute(namespaceUri, QLatin1String("version"))) {
        fields.version = attributes.value(namespaceUri, QLatin1String("version")).toString();
    }
    if (attributes.hasAttribute(namespaceUri, QLatin1String("shortVersionString"))) {
        fields.shortVersion = attributes.value(namespaceUri, QLatin1String("shortVersionString")).toString();
    }
}

// Reads one <item> up to its end tag.
Fields readItem(QXmlStreamReader& xml)
{
    Fields fields;
    // depth counts open elements nested in the item that aren't read here, so their end tags don't
    // end the item; at depth 0 an end tag is the item's own.
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (depth == 0) {
                break;
            }
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        // Anything inside an unrecognised element, even an enclosure, is ignored.
        if (depth > 0) {
            ++depth;
            continue;
        }
        const QStringView name = xml.name();
        if (xml.namespaceUri().isEmpty() && name == QLatin1String("enclosure")) {
            readEnclosure(xml.attributes(), fields);
            // skipCurrentElement and readElementText consume the element's end tag, so depth stays
            // 0 after these branches.
            xml.skipCurrentElement();
        } else if (xml.namespaceUri() == namespaceUri && name == QLatin1String("version")) {
            fields.version = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (xml.namespaceUri() == namespaceUri && name == QLatin1String("shortVersionString")) {
            fields.shortVersion = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else {
            ++depth;
        }
    }
    return fields;
}

std::optional<AppcastItem> itemFrom(const Fields& fields)
{
    // The version is required and must be a whole number, e.g. "12" but not "1.2"; the address
    // must parse strictly and be absolute.
    const auto version = BuildInfo::parseBuildNumber(fields.version.trimmed());
    const QUrl url(fields.url, QUrl::StrictMode);
    if (!fields.hasEnclosure || !version || !url.isValid() || url.isRelative()) {
        return std::nullopt;
    }
    AppcastItem item;
    item.version = *version;
    // Without a short version the build number stands in, e.g. 12 shows as "12".
    item.displayVersion = fields.shortVersion.isEmpty() ? QString::number(*version) : fields.shortVersion;
    item.url = url;
    // A missing, malformed or negative length leaves the length empty rather than dropping the
    // item.
    item.length = BuildInfo::parseBuildNumber(fields.length.trimmed());
    if (item.length && *item.length < 0) {
        item.length.reset();
    }
    item.signature = fields.signature.trimmed();
    return item;
}

} // namespace

std::optional<QList<AppcastItem>> parse(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    QList<AppcastItem> items;
    bool sawRss = false;
    QStringList path;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The first element must be rss; any other root rejects the whole document at once.
            if (path.isEmpty()) {
                if (reader.name() != QLatin1String("rss")) {
                    return std::nullopt;
                }
                sawRss = true;
            }
            // path holds the names of the open ancestors, so a size of 2 with channel second means
            // the item sits directly in rss/channel.
            if (path.size() == 2 && path[1] == QLatin1String("channel") && reader.name() == QLatin1String("item")) {
                if (const auto item = itemFrom(readItem(reader))) {
                    items.append(*item);
                }
                // readItem consumed the item's end tag, so its name is never pushed and no pop is
                // needed.
                continue;
            }
            path.append(reader.name().toString());
        } else if (token == QXmlStreamReader::EndElement) {
            path.removeLast();
        }
    }
    // A reader error anywhere discards items already read; an empty document never saw rss and is
    // rejected too.
    if (reader.hasError() || !sawRss) {
        return std::nullopt;
    }
    return items;
}

std::optional<AppcastItem> newest(const QList<AppcastItem>& items, std::optional<qint64> ours)
{
    std::optional<AppcastItem> best;
    for (const AppcastItem& item : items) {
        // Only versions strictly above ours count, and ties keep the earlier item; e.g. ours 11
        // with versions 12, 14, 13 gives 14, and ours 14 gives none.
        if (item.version > ours.value_or(0) && (!best || item.version > best->version)) {
            best = item;
        }
    }
    return best;
}

} // namespace Appcast
