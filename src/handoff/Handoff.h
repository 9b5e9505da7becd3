#pragma once

#include "platform/UserError.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <utility>

// The hand-off link carries a server profile between this Mac-side application and an iPhone as
// one short URL: "skerrow://add?p=" + base64url(raw DEFLATE(sorted compact JSON)). On the way out
// the Hysteria2 certificate is replaced by two SHA-256 pins so the link stays small enough for a
// QR code. Pure functions without state; safe on any thread.
namespace Handoff {

// The link's URL scheme.
inline const QString scheme = QStringLiteral("skerrow");

// A link or profile that is not a usable hand-off. Every refusal of a received link is this one
// error, so the sender learns nothing about which check failed.
class Invalid : public UserError
{
public:
    Invalid();
    // The text shown to the user.
    [[nodiscard]] static QString description();
};

// Limits of a received link: the "p" value in characters and the inflated profile in bytes.
inline constexpr int maxPayloadLength = 2000;
inline constexpr int maxProfileSize = 16384;

// The link for a profile's JSON bytes. Throws Invalid when the profile has no "hysteria2"
// object, its PEM certificate cannot be pinned, or it has neither a certificate nor a valid
// "certificate_sha256"; a JSON or compression failure throws std::runtime_error.
QString encode(const QByteArray& profile);

// The carried profile's JSON bytes exactly as inflated. `link` is the link's text as received:
// its scheme and host are compared exactly, which a parsed QUrl (that lower-cases both) cannot
// do. Throws Invalid on every failure.
QByteArray decode(const QString& link);

// Whether a profile can be used by this side: its "hysteria2" holds a "certificate" string or a
// valid "certificate_public_key_sha256". Never throws.
bool macReady(const QByteArray& profile);

// The pins of a PEM certificate; throw Invalid.
QString certificateSHA256(const QString& pem);
QString publicKeySHA256(const QString& pem);

// Whether a JSON value (absent = undefined) is a valid pin.
bool isSHA256Hex(const QJsonValue& value);
bool isSHA256Base64(const QJsonValue& value);

// The pieces of the pin computation, exposed for their tests.
// PEM text to DER bytes; throws Invalid.
QByteArray der(const QString& pem);
// One DER element at `index`: its content start and the index just after it; none when the
// length cannot be read or the element runs past the end.
std::optional<std::pair<qsizetype, qsizetype>> element(const QByteArray& bytes, qsizetype index);
// The SubjectPublicKeyInfo element (tag and length included) of a certificate's DER; throws
// Invalid.
QByteArray subjectPublicKeyInfo(const QByteArray& certificate);

// Raw DEFLATE (no zlib header or trailer) in both directions. inflate() stops as soon as the
// output would pass `limit` and gives none then, or when the stream is not valid.
QByteArray deflate(const QByteArray& data);
std::optional<QByteArray> inflate(const QByteArray& data, qsizetype limit);

// Standard base64 read strictly: length a multiple of four, padding required, no other
// characters; none when the text is not such base64.
std::optional<QByteArray> strictBase64(QByteArrayView text);

} // namespace Handoff
