/*
 * Builds and reads hand-off links. encode parses the profile and replaces a PEM certificate in the
 * hysteria2 object with a hex SHA-256 of its DER and a base64 SHA-256 of its SubjectPublicKeyInfo.
 * It then writes the JSON with sorted keys, raw-deflates it and appends it to the prefix as
 * unpadded base64url. decode runs the same path backwards, refusing at each step: exact scheme and
 * host, the first p value within the length limit, strict base64, bounded inflation and the fields
 * a profile must carry. The DER walk reads only tags and lengths.
 */
#include "handoff/Handoff.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Keys inside the hysteria2 object that encode rewrites and decode checks.
const auto certificateKey = QLatin1StringView("certificate");
const auto certificatePinKey = QLatin1StringView("certificate_sha256");
const auto publicKeyPinKey = QLatin1StringView("certificate_public_key_sha256");
const auto hysteriaKey = QLatin1StringView("hysteria2");

const QString linkPrefix = Handoff::scheme + QStringLiteral("://add?p=");

// Every Unicode line break counts, not only LF and CR, so der splits PEM lines the same way
// whichever of them the text uses.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: // LF
    case 0x0B: // VT
    case 0x0C: // FF
    case 0x0D: // CR
    case 0x85: // NEL
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

// Standard alphabet only; decode maps base64url's '-' and '_' back before this is reached.
bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The host as written in the link, so that "ADD" is not taken for "add" the way QUrl would.
// User information and a port are not part of the host.
QString rawHost(const QString& link)
{
    const QString start = Handoff::scheme + QStringLiteral("://");
    if (!link.startsWith(start)) {
        return {};
    }
    qsizetype end = start.size();
    while (end < link.size() && link[end] != u'/' && link[end] != u'?' && link[end] != u'#') {
        ++end;
    }
    QString authority = link.mid(start.size(), end - start.size());
    // Everything up to the last '@' is user information, e.g. "user@add:80" leaves "add:80".
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        authority = authority.mid(at + 1);
    }
    const qsizetype colon = authority.lastIndexOf(u':');
    // A ']' marks a bracketed IPv6 host, whose colons are not a port, so nothing is cut then;
    // "add:80" becomes "add".
    if (colon >= 0 && !authority.contains(u']')) {
        authority.truncate(colon);
    }
    return authority;
}

// The first query item named "p", percent-decoded; none when the query has no such item or the
// item has no "=" (no value at all, as opposed to an empty one).
std::optional<QString> firstP(const QUrl& url)
{
    if (!url.hasQuery()) {
        return std::nullopt;
    }
    // FullyEncoded keeps any '&' or '=' inside a name or value percent-encoded, so the split below
    // cannot cut a value apart, and each piece is decoded only after it.
    const QString query = url.query(QUrl::FullyEncoded);
    const auto items = QStringView(query).split(u'&');
    for (const QStringView item : items) {
        const qsizetype equals = item.indexOf(u'=');
        const QStringView encodedName = equals < 0 ? item : item.left(equals);
        const QString name = QUrl::fromPercentEncoding(encodedName.toUtf8());
        if (name != QLatin1StringView("p")) {
            continue;
        }
        // Only the first "p" counts; a later one is never looked at, even when this one has no
        // value.
        if (equals < 0) {
            return std::nullopt;
        }
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

// One value as compact JSON, written the way the phone's JSON writer does it, so that one profile
// is one link on both sides: the keys of every object in UTF-16 code-unit order (a parsed
// QJsonObject keeps its keys in code-point order, which differs for keys beyond U+FFFF), and a
// backslash before every "/" in a string.
void writeSorted(const QJsonValue& value, QByteArray& out)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        std::sort(keys.begin(), keys.end());
        out += '{';
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            // Keys go through the scalar branch, so they get the same escaping as string values.
            writeSorted(keys[i], out);
            out += ':';
            writeSorted(object.value(keys[i]), out);
        }
        out += '}';
        return;
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        out += '[';
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            writeSorted(array.at(i), out);
        }
        out += ']';
        return;
    }
    // Strings, numbers, Booleans and null exactly as Qt's writer puts them, taken out of a
    // one-element array.
    QByteArray scalar = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // Strips the surrounding '[' and ']'; the string a/b comes out as "a/b" and becomes "a\/b"
    // after the replace below.
    scalar = scalar.mid(1, scalar.size() - 2);
    if (value.isString()) {
        // Inside Qt's UTF-8 output a '/' byte can only be the character itself, because multi-byte
        // UTF-8 sequences never contain 0x2F.
        scalar.replace('/', QByteArrayView("\\/"));
    }
    out += scalar;
}

// Lower-case hex, 64 characters, the form isSHA256Hex accepts.
QString hexSHA256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Padded standard base64, 44 characters, the form isSHA256Base64 accepts.
QString base64SHA256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64());
}

} // namespace

namespace Handoff {

Invalid::Invalid()
    : UserError(description())
{
}

QString Invalid::description()
{
    return QStringLiteral("That code isn't from Skerrow.");
}

std::optional<QByteArray> strictBase64(QByteArrayView text)
{
    // Padding is required, so "YQ" is refused here while "YQ==" goes on.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            ++padding;
        } else if (padding > 0 || !isBase64Character(c)) {
            return std::nullopt;
        }
    }
    // Three or more '=' cannot end valid base64, so "Y===" is refused.
    if (padding > 2) {
        return std::nullopt;
    }
    return QByteArray::fromBase64(text.toByteArray());
}

QByteArray deflate(const QByteArray& data)
{
    z_stream stream {};
    // Negative window bits: raw DEFLATE without the zlib header and checksum.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("The compressor could not be started.");
    }
    // deflateBound is the most output one call can give for this input size, so the single
    // Z_FINISH call below has room to finish the stream.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // A single finishing call: with the buffer sized by deflateBound, any result other than
    // Z_STREAM_END is a failure.
    const int result = ::deflate(&stream, Z_FINISH);
    const auto produced = static_cast<qsizetype>(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("The profile could not be compressed.");
    }
    out.truncate(produced);
    return out;
}

std::optional<QByteArray> inflate(const QByteArray& data, qsizetype limit)
{
    z_stream stream {};
    // Raw format as in deflate, so input with a zlib or gzip header fails to inflate.
    if (inflateInit2(&stream, -15) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    // Room for one byte past the limit: producing it is how a too-large stream is noticed,
    // without ever inflating more than that.
    QByteArray out(limit + 1, Qt::Uninitialized);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int result = Z_OK;
    // Repeats because one call may stop early. It ends at stream end, on an error, or when all
    // limit + 1 bytes are used.
    while (result == Z_OK && stream.avail_out > 0) {
        result = ::inflate(&stream, Z_NO_FLUSH);
    }
    const auto produced = static_cast<qsizetype>(stream.total_out);
    inflateEnd(&stream);
    // Both a stream that fills the buffer without ending and one that ends past the limit are
    // refused; with limit 16384, an output of 16385 bytes is refused.
    if (result != Z_STREAM_END || produced > limit) {
        return std::nullopt;
    }
    out.truncate(produced);
    return out;
}

QByteArray der(const QString& pem)
{
    QString body;
    qsizetype lineStart = 0;
    // Keeps every line that is neither empty nor a '-----' armour line, joined with no separator,
    // so the base64 body may be wrapped at any width.
    auto takeLine = [&](qsizetype end) {
        const QStringView line = QStringView(pem).mid(lineStart, end - lineStart);
        if (!line.isEmpty() && !line.startsWith(QLatin1StringView("-----"))) {
            body += line;
        }
    };
    for (qsizetype i = 0; i < pem.size(); ++i) {
        if (isLineBreak(pem[i])) {
            takeLine(i);
            lineStart = i + 1;
        }
    }
    // The last line has no break after it.
    takeLine(pem.size());
    // Text made only of armour or blank lines has no certificate in it.
    if (body.isEmpty()) {
        throw Invalid();
    }
    // Non-ASCII characters can never be base64; Latin-1 conversion would hide them.
    for (const QChar c : std::as_const(body)) {
        if (c.unicode() > 0x7F) {
            throw Invalid();
        }
    }
    const auto bytes = strictBase64(body.toLatin1());
    if (!bytes || bytes->isEmpty()) {
        throw Invalid();
    }
    return *bytes;
}

std::optional<std::pair<qsizetype, qsizetype>> element(const QByteArray& bytes, qsizetype index)
{
    const qsizetype n = bytes.size();
    // Needs room for the tag byte and at least one length byte.
    if (index < 0 || index + 1 >= n) {
        return std::nullopt;
    }
    const auto byteAt = [&bytes](qsizetype i) { return static_cast<quint8>(bytes[i]); };
    // The byte after the tag gives the length. Below 0x80 it is the length itself, so 0x05 means
    // five content bytes starting at index + 2.
    const quint8 first = byteAt(index + 1);
    const qsizetype s = index + 2;
    qsizetype start = s;
    qsizetype length = 0;
    if (first < 0x80) {
        length = first;
    } else {
        // Long form: the low seven bits count the big-endian length bytes that follow, so 0x82
        // 0x01 0x00 means 256 content bytes starting at index + 4. Zero length bytes (indefinite
        // length) and more than four are refused.
        const int k = first & 0x7F;
        if (k < 1 || k > 4) {
            return std::nullopt;
        }
        start = s + k;
        if (start > n) {
            return std::nullopt;
        }
        for (int j = 0; j < k; ++j) {
            length = (length << 8) | byteAt(s + j);
        }
    }
    const qsizetype end = start + length;
    if (end > n) {
        return std::nullopt;
    }
    return std::pair { start, end };
}

QByteArray subjectPublicKeyInfo(const QByteArray& b)
{
    const qsizetype n = b.size();
    const auto byteAt = [&b](qsizetype i) { return static_cast<quint8>(b[i]); };
    // A certificate is a SEQUENCE (tag 0x30) whose first element is the to-be-signed SEQUENCE.
    if (n < 1 || byteAt(0) != 0x30) {
        throw Invalid();
    }
    const auto certificate = element(b, 0);
    if (!certificate) {
        throw Invalid();
    }
    const qsizetype c = certificate->first;
    if (c >= n || byteAt(c) != 0x30) {
        throw Invalid();
    }
    const auto tbs = element(b, c);
    if (!tbs) {
        throw Invalid();
    }
    const qsizetype tbsEnd = tbs->second;
    qsizetype p = tbs->first;
    // The optional explicit version, tag 0xA0, is stepped over when present.
    if (p < n && byteAt(p) == 0xA0) {
        if (const auto version = element(b, p)) {
            p = version->second;
        }
    }
    // Serial number, signature algorithm, issuer, validity, subject: skipped by length alone.
    for (int skipped = 0; skipped < 5; ++skipped) {
        const auto next = element(b, p);
        if (!next) {
            throw Invalid();
        }
        p = next->second;
    }
    // The element after the subject must be a SEQUENCE inside the to-be-signed part: the
    // SubjectPublicKeyInfo.
    if (p >= tbsEnd || byteAt(p) != 0x30) {
        throw Invalid();
    }
    const auto info = element(b, p);
    if (!info || info->second > tbsEnd) {
        throw Invalid();
    }
    // Kept with its tag and length bytes, which is what the public-key pin hashes.
    return b.mid(p, info->second - p);
}

QString certificateSHA256(const QString& pem)
{
    return hexSHA256(der(pem));
}

QString publicKeySHA256(const QString& pem)
{
    return base64SHA256(subjectPublicKeyInfo(der(pem)));
}

bool isSHA256Hex(const QJsonValue& value)
{
    if (!value.isString()) {
        return false;
    }
    const QByteArray text = value.toString().toUtf8();
    // 64 hex digits hold 32 bytes. Only lower case is accepted, which is the case hexSHA256
    // writes.
    if (text.size() != 64) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool isSHA256Base64(const QJsonValue& value)
{
    if (!value.isString()) {
        return false;
    }
    const QString text = value.toString();
    // 44 padded characters decode to 31–33 bytes; the size check below keeps only 32, which ends
    // in exactly one '='.
    if (text.size() != 44) {
        return false;
    }
    for (const QChar c : text) {
        // Checked before toLatin1, which would turn non-ASCII characters into other bytes.
        if (c.unicode() > 0x7F) {
            return false;
        }
    }
    const auto bytes = strictBase64(text.toLatin1());
    return bytes && bytes->size() == 32;
}

QString encode(const QByteArray& profileBytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(profileBytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw std::runtime_error(parseError.errorString().toStdString());
    }
    if (!document.isObject()) {
        throw Invalid();
    }
    QJsonObject profile = document.object();
    const QJsonValue hysteriaValue = profile.value(hysteriaKey);
    if (!hysteriaValue.isObject()) {
        throw Invalid();
    }
    QJsonObject hysteria = hysteriaValue.toObject();
    const QJsonValue certificate = hysteria.value(certificateKey);
    // With a certificate present, both pins are computed from it and the PEM text is dropped,
    // which keeps the link short.
    if (certificate.isString()) {
        const QByteArray bytes = der(certificate.toString());
        const QString publicKeyPin = base64SHA256(subjectPublicKeyInfo(bytes));
        hysteria.remove(certificateKey);
        hysteria.insert(certificatePinKey, hexSHA256(bytes));
        hysteria.insert(publicKeyPinKey, publicKeyPin);
    } else {
        // Without a certificate the hex pin must already be valid. A malformed public-key pin is
        // dropped rather than refused, so the link can still be made.
        if (!isSHA256Hex(hysteria.value(certificatePinKey))) {
            throw Invalid();
        }
        if (hysteria.contains(publicKeyPinKey) && !isSHA256Base64(hysteria.value(publicKeyPinKey))) {
            hysteria.remove(publicKeyPinKey);
        }
    }
    // Written back because the hysteria object is a separate copy of the profile's value.
    profile.insert(hysteriaKey, hysteria);
    QByteArray json;
    writeSorted(profile, json);
    // Base64url without '=' leaves nothing in the value that needs percent-encoding in the link.
    const QByteArray payload = deflate(json).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return linkPrefix + QString::fromLatin1(payload);
}

QByteArray decode(const QString& link)
{
    // StrictMode makes QUrl refuse malformed percent-escapes and disallowed characters instead of
    // repairing them.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || !link.startsWith(scheme + u':') || url.scheme() != scheme
        || rawHost(link) != QLatin1StringView("add") || url.host() != QLatin1StringView("add")) {
        throw Invalid();
    }
    const auto value = firstP(url);
    // The limit is counted on the percent-decoded value, before any base64 work.
    if (!value || value->size() > maxPayloadLength) {
        throw Invalid();
    }
    QString standard = *value;
    // Turned back into padded standard base64; a 10-character value gets (4 - 10 % 4) % 4 = 2 '='
    // signs.
    standard.replace(u'-', u'+').replace(u'_', u'/');
    standard.append(QString((4 - standard.size() % 4) % 4, u'='));
    for (const QChar c : std::as_const(standard)) {
        if (c.unicode() > 0x7F) {
            throw Invalid();
        }
    }
    const auto compressed = strictBase64(standard.toLatin1());
    if (!compressed) {
        throw Invalid();
    }
    // The output is capped at maxProfileSize bytes, however small the compressed value is.
    const auto inflated = inflate(*compressed, maxProfileSize);
    if (!inflated) {
        throw Invalid();
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*inflated, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        throw Invalid();
    }
    const QJsonObject profile = document.object();
    // Only the fields a hand-off must carry are checked here; the rest of the profile is not
    // looked at.
    if (!profile.value(QLatin1StringView("server")).isString()
        || !profile.value(QLatin1StringView("reality")).isObject() || !profile.value(hysteriaKey).isObject()) {
        throw Invalid();
    }
    const QJsonObject hysteria = profile.value(hysteriaKey).toObject();
    if (!isSHA256Hex(hysteria.value(certificatePinKey))) {
        throw Invalid();
    }
    // Unlike encode, a malformed public-key pin refuses the link rather than being dropped.
    if (hysteria.contains(publicKeyPinKey) && !isSHA256Base64(hysteria.value(publicKeyPinKey))) {
        throw Invalid();
    }
    // Returns the inflated bytes themselves, not JSON written again.
    return *inflated;
}

bool macReady(const QByteArray& profileBytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(profileBytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    const QJsonValue hysteria = document.object().value(hysteriaKey);
    if (!hysteria.isObject()) {
        return false;
    }
    const QJsonObject object = hysteria.toObject();
    // Either a certificate or a valid public-key pin is enough; a hex pin alone is not.
    if (object.value(certificateKey).isString()) {
        return true;
    }
    return isSHA256Base64(object.value(publicKeyPinKey));
}

} // namespace Handoff
