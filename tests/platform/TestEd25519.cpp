/*
 * Checks Ed25519::verify against one fixed key, signature and empty message. The untouched triple
 * must verify. Changing the message, one signature bit or one key bit must make it fail, as must
 * empty, truncated or non-base64 input. decode is checked to refuse input of the wrong decoded
 * length and to return exactly the 32 bytes asked for.
 */
#include "platform/Ed25519.h"

#include <gtest/gtest.h>

namespace {

// The first test vector of RFC 8032 (an empty message).
const QString publicKey = QStringLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
const QString signature
    = QStringLiteral("5VZDAMNgrHKQhuLMgG6CioSHfx645dl02HPgZSJJAVVfuIIVkKM7rMYeOXAc+bRr0lv18FlbviRlUUFDjnoQCw==");

TEST(Ed25519, KnownVectorVerifies)
{
    EXPECT_TRUE(Ed25519::verify(publicKey, signature, QByteArray()));
}

TEST(Ed25519, AnythingChangedDoesNot)
{
    EXPECT_FALSE(Ed25519::verify(publicKey, signature, QByteArray("x")));

    QByteArray flipped = QByteArray::fromBase64(signature.toLatin1());
    // Flipping one bit in the decoded bytes and re-encoding keeps the base64 well-formed, so only
    // the signature's value is wrong.
    flipped[10] = char(flipped[10] ^ 0x01);
    EXPECT_FALSE(Ed25519::verify(publicKey, QString::fromLatin1(flipped.toBase64()), QByteArray()));

    QByteArray otherKey = QByteArray::fromBase64(publicKey.toLatin1());
    otherKey[0] = char(otherKey[0] ^ 0x80);
    EXPECT_FALSE(Ed25519::verify(QString::fromLatin1(otherKey.toBase64()), signature, QByteArray()));
}

TEST(Ed25519, MissingOrMalformedNeverVerifies)
{
    EXPECT_FALSE(Ed25519::verify(QString(), signature, QByteArray()));
    EXPECT_FALSE(Ed25519::verify(publicKey, QString(), QByteArray()));
    // A truncated base64 string decodes to fewer bytes than a signature needs, so verify must
    // refuse it rather than read past it.
    EXPECT_FALSE(Ed25519::verify(publicKey, signature.left(40), QByteArray()));
    EXPECT_FALSE(Ed25519::verify(publicKey, QStringLiteral("not base64 at all!"), QByteArray()));
    EXPECT_FALSE(Ed25519::verify(publicKey.left(20), signature, QByteArray()));
    EXPECT_FALSE(Ed25519::decode(QStringLiteral("AAAA"), 32));
    EXPECT_EQ(Ed25519::decode(publicKey, 32)->size(), 32);
}

} // namespace
