#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Ed25519 signatures as updates carry them: a 32-byte public key and a 64-byte signature, each
// written in standard base64.
namespace Ed25519 {

// The raw bytes of base64 `text` when it decodes cleanly to exactly `size` bytes; none otherwise.
std::optional<QByteArray> decode(const QString& text, qsizetype size);

// true only when `signature` (base64) is a valid signature of exactly `message` by `publicKey`
// (base64). A key or signature that is missing or malformed never verifies.
bool verify(const QString& publicKey, const QString& signature, QByteArrayView message);

} // namespace Ed25519
