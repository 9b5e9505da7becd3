/*
 * Checks Ed25519 signatures with OpenSSL. The base64 key and signature are first decoded to their
 * fixed sizes, then OpenSSL's one-shot verify runs over the whole message, and any failure along
 * the way answers false.
 */
#include "platform/Ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace Ed25519 {

std::optional<QByteArray> decode(const QString& text, qsizetype size)
{
    // Whitespace around the text is trimmed; characters outside Latin-1 become '?', which the
    // strict decode then rejects.
    const auto result
        = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok || result.decoded.size() != size) {
        return std::nullopt;
    }
    return result.decoded;
}

bool verify(const QString& publicKey, const QString& signature, QByteArrayView message)
{
    const auto key = decode(publicKey, 32);
    const auto sig = decode(signature, 64);
    if (!key || !sig) {
        return false;
    }
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(
            EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->constData()), size_t(key->size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest type is null and the whole message goes to
    // EVP_DigestVerify in one call.
    if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(sig->constData()),
               size_t(sig->size()), reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
        == 1;
}

} // namespace Ed25519
