#include "handoff/Handoff.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// Runs the script under bash -e, so the first failing command ends it with a non-zero code; the
// expectation reports stderr, and the trimmed stdout is returned, which drops openssl's and
// sha256sum's trailing newline.
QString run(const QString& script)
{
    QProcess process;
    process.start(QStringLiteral("bash"), { QStringLiteral("-ec"), script });
    process.waitForFinished(30000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Compact JSON with no whitespace, the form that decoded links are compared against.
QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Bytes that are not a JSON object come back as an empty object.
QJsonObject parse(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// A link around any bytes, compressed at `level` (0 stores them, so the size is predictable).
QString linkFor(const QByteArray& profile, int level = 9)
{
    // Window bits of -15 select raw DEFLATE with no zlib header or checksum, the form these links
    // carry.
    z_stream stream {};
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the worst case for this input, so the single Z_FINISH call below can finish
    // the stream in this one buffer.
    QByteArray out(
        static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(profile.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(profile.constData()));
    stream.avail_in = static_cast<uInt>(profile.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(::deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Only total_out bytes were written; the rest of the buffer is uninitialised and must be cut
    // off.
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    // Base64url without '=' is the alphabet the encoder's own links use (see the check on '+', '/'
    // and '=' below).
    return QStringLiteral("skerrow://add?p=")
        + QString::fromLatin1(out.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Takes everything after the first "p=", so it only suits links this file builds, whose sole query
// item is p.
QString payloadOf(const QString& link)
{
    return link.mid(link.indexOf(QStringLiteral("p=")) + 2);
}

// Sixty-four lowercase hex digits, the only shape isSHA256Hex accepts.
const QString hexPin = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
// Thirty-two bytes in standard base64 make 44 characters ending in one '='.
const QString base64Pin = QString::fromLatin1(QByteArray(32, '\x5a').toBase64());

// A profile that passes every check; entries of hysteriaExtra are added to or overwrite the
// hysteria2 object, so one test can spoil a single pin and keep the rest.
QJsonObject pinnedProfile(const QJsonObject& hysteriaExtra = {})
{
    QJsonObject hysteria { { QStringLiteral("password"), QStringLiteral("pw") },
        { QStringLiteral("certificate_sha256"), hexPin },
        { QStringLiteral("certificate_public_key_sha256"), base64Pin } };
    for (auto it = hysteriaExtra.begin(); it != hysteriaExtra.end(); ++it) {
        hysteria.insert(it.key(), it.value());
    }
    return QJsonObject { { QStringLiteral("version"), 1 }, { QStringLiteral("name"), QStringLiteral("Tokyo") },
        { QStringLiteral("server"), QStringLiteral("203.0.113.7") }, { QStringLiteral("port"), 443 },
        { QStringLiteral("reality"), QJsonObject { { QStringLiteral("uuid"), QStringLiteral("u") } } },
        { QStringLiteral("hysteria2"), hysteria } };
}

// Builds one DER element with a definite length: content under 0x80 bytes gets one length byte,
// under 0x100 gets 0x81 and one byte, otherwise 0x82 and two big-endian bytes. For 200 bytes of
// content the header is tag, 0x81, 0xC8.
QByteArray tlv(quint8 tag, const QByteArray& content)
{
    QByteArray out(1, static_cast<char>(tag));
    const auto n = content.size();
    if (n < 0x80) {
        out.append(static_cast<char>(n));
    } else if (n < 0x100) {
        out.append('\x81').append(static_cast<char>(n));
    } else {
        out.append('\x82').append(static_cast<char>(n >> 8)).append(static_cast<char>(n & 0xFF));
    }
    return out + content;
}

} // namespace

// A real certificate made by openssl, and the pins openssl computes for it.
class HandoffCertificate : public ::testing::Test
{
protected:
    // Runs once for the suite; the results are kept in static pointers shared by every test in it.
    // The certificate uses a P-256 key and CN hy2.test, the same server name installedProfile
    // gives.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        const QString d = dir->path();
        run(QStringLiteral("cd '%1'; openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                           "-subj /CN=hy2.test -days 2 -keyout key.pem -out cert.pem 2>/dev/null")
                .arg(d));
        QFile file(d + QStringLiteral("/cert.pem"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        pem = new QString(QString::fromLatin1(file.readAll()));
        // The certificate pin is the hex SHA-256 of the DER certificate, 64 characters.
        certificatePin = new QString(
            run(QStringLiteral("cd '%1'; openssl x509 -in cert.pem -outform der | sha256sum | cut -d' ' -f1").arg(d)));
        // The public key pin is the SHA-256 of the DER SubjectPublicKeyInfo in standard base64, 44
        // characters.
        publicKeyPin
            = new QString(run(QStringLiteral("cd '%1'; openssl x509 -in cert.pem -pubkey -noout | openssl pkey "
                                             "-pubin -outform der | openssl dgst -sha256 -binary | base64")
                                  .arg(d)));
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the key and certificate files with it.
        delete dir;
        delete pem;
        delete certificatePin;
        delete publicKeyPin;
    }

    // Carries the whole PEM certificate instead of pins, plus an "extra" array holding a slash, so
    // the round trip can show both the pins replacing the certificate and the slash escaping of
    // members the profile does not know.
    static QJsonObject installedProfile()
    {
        QJsonObject profile = pinnedProfile();
        QJsonObject hysteria { { QStringLiteral("password"), QStringLiteral("pw") },
            { QStringLiteral("obfs_password"), QStringLiteral("o") },
            { QStringLiteral("server_name"), QStringLiteral("hy2.test") }, { QStringLiteral("certificate"), *pem } };
        profile.insert(QStringLiteral("hysteria2"), hysteria);
        profile.insert(QStringLiteral("extra"), QJsonArray { 1, QStringLiteral("a/b"), true });
        return profile;
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString* pem = nullptr;
    static inline QString* certificatePin = nullptr;
    static inline QString* publicKeyPin = nullptr;
};

TEST_F(HandoffCertificate, PinsAgreeWithOpenSSL)
{
    // The lengths are checked first so that a failed openssl pipeline, which gives empty output,
    // fails here rather than as a pin mismatch.
    ASSERT_EQ(certificatePin->size(), 64);
    ASSERT_EQ(publicKeyPin->size(), 44);
    EXPECT_EQ(Handoff::certificateSHA256(*pem), *certificatePin);
    EXPECT_EQ(Handoff::publicKeySHA256(*pem), *publicKeyPin);
    // A second opinion on the key element from Qt's own certificate parser.
    if (QSslSocket::supportsSsl()) {
        const QSslCertificate certificate(pem->toLatin1(), QSsl::Pem);
        EXPECT_EQ(Handoff::subjectPublicKeyInfo(Handoff::der(*pem)), certificate.publicKey().toDer());
        EXPECT_EQ(Handoff::der(*pem), certificate.toDer());
    }
}

TEST_F(HandoffCertificate, CrLfLineEndsGiveTheSamePins)
{
    QString crlf = *pem;
    // Every line break of the PEM becomes CRLF, which must hash to the same DER.
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    EXPECT_EQ(Handoff::certificateSHA256(crlf), *certificatePin);
    EXPECT_EQ(Handoff::publicKeySHA256(crlf), *publicKeyPin);
    QString separators = *pem;
    // U+2028 line separators in place of newlines still count as line breaks for the key pin.
    separators.replace(QStringLiteral("\n"), QString(QChar(0x2028)));
    EXPECT_EQ(Handoff::publicKeySHA256(separators), *publicKeyPin);
}

TEST_F(HandoffCertificate, TrailingSpacesOrJunkInTheBodyAreRefused)
{
    QString spaced = *pem;
    // A space before each line break makes the body unreadable rather than being skipped.
    spaced.replace(QStringLiteral("\n"), QStringLiteral(" \n"));
    EXPECT_THROW(Handoff::certificateSHA256(spaced), Handoff::Invalid);
    QString starred = *pem;
    // Puts '*' a few characters into the first base64 line after the header, a character outside
    // the alphabet.
    starred.insert(starred.indexOf(QStringLiteral("\n")) + 5, u'*');
    EXPECT_THROW(Handoff::publicKeySHA256(starred), Handoff::Invalid);
    EXPECT_THROW(
        Handoff::der(QStringLiteral("-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n")), Handoff::Invalid);
    EXPECT_THROW(Handoff::der(QString()), Handoff::Invalid);
    // Valid base64 that is not a certificate has a hash but no public key.
    EXPECT_NO_THROW(Handoff::certificateSHA256(QStringLiteral("AAAA")));
    EXPECT_THROW(Handoff::publicKeySHA256(QStringLiteral("AAAA")), Handoff::Invalid);
}

TEST_F(HandoffCertificate, ALinkCarriesPinsInPlaceOfTheCertificateAndRoundTrips)
{
    const QJsonObject profile = installedProfile();
    const QString link = Handoff::encode(json(profile));
    EXPECT_TRUE(link.startsWith(QStringLiteral("skerrow://add?p=")));
    const QString payload = payloadOf(link);
    // The payload must use only the URL-safe alphabet with no padding.
    EXPECT_FALSE(payload.contains(u'+') || payload.contains(u'/') || payload.contains(u'='));

    const QByteArray carried = Handoff::decode(link);
    const QJsonObject read = parse(carried);
    const QJsonObject hysteria = read.value(QStringLiteral("hysteria2")).toObject();
    EXPECT_FALSE(hysteria.contains(QStringLiteral("certificate")));
    EXPECT_EQ(hysteria.value(QStringLiteral("certificate_sha256")).toString(), *certificatePin);
    EXPECT_EQ(hysteria.value(QStringLiteral("certificate_public_key_sha256")).toString(), *publicKeyPin);
    EXPECT_EQ(hysteria.value(QStringLiteral("obfs_password")).toString(), QStringLiteral("o"));
    QJsonObject rest = read;
    rest.remove(QStringLiteral("hysteria2"));
    QJsonObject expected = profile;
    expected.remove(QStringLiteral("hysteria2"));
    // Apart from hysteria2 the profile arrives exactly as it was given, the unknown "extra" member
    // included.
    EXPECT_EQ(rest, expected);
    // Both pins are present and valid, which is what macReady requires.
    EXPECT_TRUE(Handoff::macReady(carried));
    // The carried bytes are compact JSON with sorted keys and every "/" written as "\/", as the
    // phone writes it, so the link is stable and the same on both sides.
    EXPECT_TRUE(carried.contains(R"("extra":[1,"a\/b",true])"));
    // json(read) is already compact with sorted keys, so escaping its slashes must give the
    // carried bytes exactly.
    EXPECT_EQ(carried, json(read).replace('/', QByteArrayView("\\/")));
    // Encoding the same profile again gives the same link, character for character.
    EXPECT_EQ(Handoff::encode(json(profile)), link);
}

TEST_F(HandoffCertificate, ACertificateOverwritesStalePins)
{
    QJsonObject profile = installedProfile();
    QJsonObject hysteria = profile.value(QStringLiteral("hysteria2")).toObject();
    // Valid-looking pins that do not belong to the certificate; the certificate wins and they are
    // replaced.
    hysteria.insert(QStringLiteral("certificate_sha256"), hexPin);
    hysteria.insert(QStringLiteral("certificate_public_key_sha256"), base64Pin);
    profile.insert(QStringLiteral("hysteria2"), hysteria);
    const QJsonObject read = parse(Handoff::decode(Handoff::encode(json(profile))));
    EXPECT_EQ(read.value(QStringLiteral("hysteria2")).toObject().value(QStringLiteral("certificate_sha256")).toString(),
        *certificatePin);
}

TEST(Handoff, EncodingRefusesProfilesWithoutUsablePins)
{
    // A top-level array, a profile without hysteria2, a hysteria2 that is not an object, no pins,
    // an uppercase hex pin and an unreadable certificate are each refused as Invalid.
    EXPECT_THROW(Handoff::encode("[1, 2]"), Handoff::Invalid);
    EXPECT_THROW(Handoff::encode(json({ { QStringLiteral("server"), QStringLiteral("x") } })), Handoff::Invalid);
    EXPECT_THROW(
        Handoff::encode(json(QJsonObject { { QStringLiteral("hysteria2"), QStringLiteral("x") } })), Handoff::Invalid);
    QJsonObject noPins = pinnedProfile();
    noPins.insert(QStringLiteral("hysteria2"), QJsonObject { { QStringLiteral("password"), QStringLiteral("pw") } });
    EXPECT_THROW(Handoff::encode(json(noPins)), Handoff::Invalid);
    EXPECT_THROW(Handoff::encode(json(pinnedProfile({ { QStringLiteral("certificate_sha256"), hexPin.toUpper() } }))),
        Handoff::Invalid);
    EXPECT_THROW(Handoff::encode(json(pinnedProfile({ { QStringLiteral("certificate"), QStringLiteral("not pem") } }))),
        Handoff::Invalid);
    // Unreadable JSON is the reader's own failure, not a refusal of the profile.
    try {
        Handoff::encode("{not json");
        ADD_FAILURE() << "no error";
    } catch (const Handoff::Invalid&) {
        ADD_FAILURE() << "reported as Invalid";
    } catch (const std::exception&) {
    }
}

TEST(Handoff, ABadPublicKeyPinIsDroppedWhenWritingButRefusedWhenReading)
{
    // One character short of a base64 SHA-256, so the pin has the wrong shape.
    const QJsonObject profile
        = pinnedProfile({ { QStringLiteral("certificate_public_key_sha256"), base64Pin.left(43) } });
    // Encoding drops the bad public key pin and keeps the valid hex pin instead of refusing the
    // whole profile.
    const QByteArray carried = Handoff::decode(Handoff::encode(json(profile)));
    const QJsonObject hysteria = parse(carried).value(QStringLiteral("hysteria2")).toObject();
    EXPECT_FALSE(hysteria.contains(QStringLiteral("certificate_public_key_sha256")));
    EXPECT_EQ(hysteria.value(QStringLiteral("certificate_sha256")).toString(), hexPin);
    // Only the hash of the whole certificate: fine for an iPhone, not for this side.
    EXPECT_FALSE(Handoff::macReady(carried));

    // linkFor skips encode, so the bad pin reaches decode, which refuses it.
    EXPECT_THROW(Handoff::decode(linkFor(json(profile))), Handoff::Invalid);
}

TEST(Handoff, WritesTheJsonAsThePhoneDoes)
{
    // A slash in both a key and a value checks that keys are escaped too.
    QJsonObject profile = pinnedProfile({ { QStringLiteral("server_name/alt"), QStringLiteral("/a//b/") } });
    // U+1F600 is two UTF-16 code units starting 0xD83D, so it sorts before U+FF41 (though its
    // code point is larger).
    profile.insert(QStringLiteral("keys"),
        QJsonObject { { QString::fromUtf8("\xef\xbd\x81"), 1 }, { QString::fromUtf8("\xf0\x9f\x98\x80"), 2 },
            { QStringLiteral("b"), 3 }, { QStringLiteral("B"), 4 }, { QStringLiteral("aa"), 5 } });
    const QByteArray carried = Handoff::decode(Handoff::encode(json(profile)));
    // Every "/" in a string gets a backslash, keys included.
    EXPECT_TRUE(carried.contains(R"("server_name\/alt":"\/a\/\/b\/")")) << carried.toStdString();
    // If each slash is preceded by a backslash the two counts match, so none was left bare.
    EXPECT_EQ(carried.count('/'), carried.count("\\/"));
    // Keys are ordered by UTF-16 code units: "B" (0x42) comes before "aa" and "b" (0x61, 0x62),
    // and the surrogate pair comes before U+FF41.
    EXPECT_TRUE(carried.contains(
        QByteArray(R"("keys":{"B":4,"aa":5,"b":3,")") + "\xf0\x9f\x98\x80\":2,\"" + "\xef\xbd\x81\":1}"))
        << carried.toStdString();
    // Still the same profile to any JSON reader.
    EXPECT_EQ(parse(carried).value(QStringLiteral("hysteria2")).toObject().value(QStringLiteral("server_name/alt")),
        QStringLiteral("/a//b/"));
}

TEST(Handoff, PinShapes)
{
    // Only a string of exactly 64 lowercase hex digits passes; numbers and undefined values are
    // refused without throwing.
    EXPECT_TRUE(Handoff::isSHA256Hex(hexPin));
    EXPECT_FALSE(Handoff::isSHA256Hex(hexPin.toUpper()));
    EXPECT_FALSE(Handoff::isSHA256Hex(hexPin.left(63)));
    EXPECT_FALSE(Handoff::isSHA256Hex(QJsonValue(42)));
    EXPECT_FALSE(Handoff::isSHA256Hex(QJsonValue(QJsonValue::Undefined)));
    EXPECT_TRUE(Handoff::isSHA256Base64(base64Pin));
    EXPECT_FALSE(Handoff::isSHA256Base64(base64Pin.left(43)));
    // 44 characters, but not of 32 bytes or not strict base64.
    EXPECT_FALSE(Handoff::isSHA256Base64(QString::fromLatin1(QByteArray(33, 'x').toBase64())));
    // '-' belongs to the URL-safe alphabet, not the standard one the pin must use.
    EXPECT_FALSE(Handoff::isSHA256Base64(QString(base64Pin).replace(0, 1, u'-')));
    // Puts the padding one place early, followed by a data character, which strict base64 forbids.
    EXPECT_FALSE(Handoff::isSHA256Base64(QString(base64Pin).replace(43, 1, u'A').replace(42, 1, u'=')));
    EXPECT_FALSE(Handoff::isSHA256Base64(QString(base64Pin).replace(10, 1, u' ')));
}

TEST(Handoff, MacReadiness)
{
    // A valid public key pin beside a valid hex pin is ready; an extra certificate member, however
    // unreadable, does not change that.
    EXPECT_TRUE(Handoff::macReady(json(pinnedProfile())));
    EXPECT_TRUE(Handoff::macReady(json(pinnedProfile({ { QStringLiteral("certificate"), QStringLiteral("x") } }))));
    EXPECT_FALSE(Handoff::macReady(
        json(pinnedProfile({ { QStringLiteral("certificate_public_key_sha256"), base64Pin.left(43) } }))));
    // Text that is not JSON, or a hysteria2 that is not an object, gives false rather than an
    // exception.
    EXPECT_FALSE(Handoff::macReady("nonsense"));
    EXPECT_FALSE(Handoff::macReady(json({ { QStringLiteral("hysteria2"), 1 } })));
}

TEST(Handoff, TheDerWalkFindsTheKeyWithOrWithoutAVersion)
{
    // A synthetic key element: an algorithm sequence followed by a 66-byte bit string.
    const QByteArray spki = tlv(0x30, tlv(0x30, QByteArray(5, '\x06')) + tlv(0x03, QByteArray(66, '\x04')));
    // Serial, algorithm, a 200-byte issuer that needs a long-form length, validity and subject,
    // the fields before the key in a TBSCertificate.
    const QByteArray middle = tlv(0x02, "\x01\x02") + tlv(0x30, "alg") + tlv(0x30, QByteArray(200, 'i'))
        + tlv(0x30, "validity") + tlv(0x30, "subject");
    const QByteArray tail = tlv(0x30, "sigalg") + tlv(0x03, "sig");
    // Version 3 puts the [0] version element before the serial and the [3] extensions after the
    // key; version 1 has neither, so the walk must count fields from whichever one comes first.
    const QByteArray v3 = tlv(0x30, tlv(0x30, tlv(0xA0, tlv(0x02, "\x02")) + middle + spki + tlv(0xA3, "ext")) + tail);
    const QByteArray v1 = tlv(0x30, tlv(0x30, middle + spki) + tail);
    EXPECT_EQ(Handoff::subjectPublicKeyInfo(v3), spki);
    EXPECT_EQ(Handoff::subjectPublicKeyInfo(v1), spki);

    // A key element that runs past the end of the TBSCertificate.
    QByteArray tbs = tlv(0x30, middle + spki);
    tbs[1] = static_cast<char>(static_cast<quint8>(tbs[1]) - 4);
    EXPECT_THROW(Handoff::subjectPublicKeyInfo(tlv(0x30, tbs + tail)), Handoff::Invalid);
    // Empty input, and a certificate cut off after 40 bytes, partway through its elements, are
    // both refused.
    EXPECT_THROW(Handoff::subjectPublicKeyInfo(QByteArray()), Handoff::Invalid);
    EXPECT_THROW(Handoff::subjectPublicKeyInfo(v1.left(40)), Handoff::Invalid);
}

// Expected is the offset where the element's content starts and the offset where it ends, or
// nullopt when the element cannot be read.
struct ElementCase
{
    const char* name;
    QByteArray bytes;
    std::optional<std::pair<qsizetype, qsizetype>> expected;
};

// Lets gtest name a failing case by its name instead of dumping the bytes.
void PrintTo(const ElementCase& c, std::ostream* os)
{
    *os << c.name;
}

class HandoffElement : public ::testing::TestWithParam<ElementCase>
{
};

TEST_P(HandoffElement, ReadsLengths)
{
    EXPECT_EQ(Handoff::element(GetParam().bytes, 0), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lengths, HandoffElement,
    ::testing::Values(
        ElementCase { "short", QByteArray("\x30\x02\xAA\xBB", 4), std::pair<qsizetype, qsizetype> { 2, 4 } },
        ElementCase { "empty", QByteArray("\x05\x00", 2), std::pair<qsizetype, qsizetype> { 2, 2 } },
        ElementCase { "long", QByteArray("\x30\x81\x01\xAA", 4), std::pair<qsizetype, qsizetype> { 3, 4 } },
        ElementCase { "pastTheEnd", QByteArray("\x30\x03\xAA\xBB", 4), std::nullopt },
        ElementCase { "indefinite", QByteArray("\x30\x80\xAA\xBB", 4), std::nullopt },
        ElementCase { "fiveLengthBytes", QByteArray("\x30\x85\x00\x00\x00\x00\x01\xAA", 8), std::nullopt },
        ElementCase { "lengthBytesMissing", QByteArray("\x30\x82\x00", 3), std::nullopt },
        ElementCase { "tagOnly", QByteArray("\x30", 1), std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

struct LinkCase
{
    const char* name;
    QString link;
    bool accepted;
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class HandoffLink : public ::testing::TestWithParam<LinkCase>
{
};

// pinnedProfile has no slashes and json() sorts its keys, so an accepted link must decode to
// exactly those compact bytes.
TEST_P(HandoffLink, IsReadOrRefused)
{
    if (GetParam().accepted) {
        EXPECT_EQ(Handoff::decode(GetParam().link), json(pinnedProfile()));
    } else {
        EXPECT_THROW(Handoff::decode(GetParam().link), Handoff::Invalid);
    }
}

namespace {

// The payload of a valid link, built once during static initialisation, for cases that spoil only
// the link text around it or a single character in it.
const QString goodPayload = payloadOf(linkFor(json(pinnedProfile())));

// Builds a link with one top-level member removed, bypassing encode so decode alone judges the
// result.
QString withoutMember(const char* member)
{
    QJsonObject profile = pinnedProfile();
    profile.remove(QLatin1StringView(member));
    return linkFor(json(profile));
}

QString withMember(const char* member, const QJsonValue& value)
{
    QJsonObject profile = pinnedProfile();
    profile.insert(QLatin1StringView(member), value);
    return linkFor(json(profile));
}

} // namespace

// The query is percent-decoded before lookup (%70 is p), and the first p counts even when empty,
// which is why pWithoutValue is refused. Scheme and host are compared case-sensitively, and
// "skerrow:add" has no host at all.
INSTANTIATE_TEST_SUITE_P(Links, HandoffLink,
    ::testing::Values(LinkCase { "plain", QStringLiteral("skerrow://add?p=") + goodPayload, true },
        LinkCase {
            "firstPWins", QStringLiteral("skerrow://add?x=1&p=") + goodPayload + QStringLiteral("&p=AAAA"), true },
        LinkCase { "percentEncoded", QStringLiteral("skerrow://add?%70=") + goodPayload, true },
        LinkCase { "otherHost", QStringLiteral("skerrow://import?p=") + goodPayload, false },
        LinkCase { "otherScheme", QStringLiteral("tunnel://add?p=") + goodPayload, false },
        LinkCase { "upperCaseScheme", QStringLiteral("SKERROW://add?p=") + goodPayload, false },
        LinkCase { "upperCaseHost", QStringLiteral("skerrow://ADD?p=") + goodPayload, false },
        LinkCase { "noHost", QStringLiteral("skerrow:add?p=") + goodPayload, false },
        LinkCase { "noP", QStringLiteral("skerrow://add?q=") + goodPayload, false },
        LinkCase { "noQuery", QStringLiteral("skerrow://add"), false },
        LinkCase { "pWithoutValue", QStringLiteral("skerrow://add?p&p=") + goodPayload, false },
        LinkCase { "emptyP", QStringLiteral("skerrow://add?p="), false },
        LinkCase {
            "badCharacter", QStringLiteral("skerrow://add?p=") + QString(goodPayload).replace(7, 1, u'*'), false },
        LinkCase {
            "paddingInside", QStringLiteral("skerrow://add?p=") + QString(goodPayload).replace(8, 1, u'='), false },
        LinkCase { "truncated", QStringLiteral("skerrow://add?p=") + goodPayload.left(goodPayload.size() - 8), false },
        LinkCase { "notDeflate", QStringLiteral("skerrow://add?p=") + QStringLiteral("_____________________w"), false },
        LinkCase { "notJson", linkFor("version 1"), false }, LinkCase { "noReality", withoutMember("reality"), false },
        LinkCase { "noServer", withoutMember("server"), false },
        LinkCase { "serverIsNumber", withMember("server", 7), false },
        LinkCase { "upperCaseHexPin",
            linkFor(json(pinnedProfile({ { QStringLiteral("certificate_sha256"), hexPin.toUpper() } }))), false },
        LinkCase { "noHexPin", linkFor(json([] {
                      QJsonObject p = pinnedProfile();
                      QJsonObject h = p.value(QStringLiteral("hysteria2")).toObject();
                      h.remove(QStringLiteral("certificate_sha256"));
                      p.insert(QStringLiteral("hysteria2"), h);
                      return p;
                  }())),
            false }),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A profile padded to exactly `size` bytes of JSON.
QByteArray profileOfSize(qsizetype size, bool random)
{
    // Measures the profile with an empty "pad" string, then fills it with exactly the missing
    // number of letters; letters need no JSON escaping, so the result is size bytes long.
    QJsonObject profile = pinnedProfile();
    profile.insert(QStringLiteral("pad"), QString());
    const QByteArray base = json(profile);
    const qsizetype need = size - base.size();
    // A size smaller than the base profile would give a negative count, so callers ask only for
    // sizes above it.
    QByteArray pad(need, 'x');
    if (random) {
        for (auto& c : pad) {
            c = static_cast<char>('a' + QRandomGenerator::global()->bounded(26));
        }
    }
    QByteArray out = base;
    out.insert(out.indexOf("\"pad\":\"") + 7, pad);
    return out;
}

} // namespace

TEST(Handoff, InflatedSizeLimit)
{
    // 16384 inflated bytes are accepted and 16385 refused, so the limit includes its own value.
    const QByteArray atLimit = profileOfSize(16384, false);
    ASSERT_EQ(atLimit.size(), 16384);
    EXPECT_EQ(Handoff::decode(linkFor(atLimit)), atLimit);
    const QByteArray over = profileOfSize(16385, false);
    EXPECT_THROW(Handoff::decode(linkFor(over)), Handoff::Invalid);
}

TEST(Handoff, ABombInsideTheLengthLimitIsRefused)
{
    // About 1.2 MB of blanks inside a valid object still fits a 2000-character link.
    QByteArray bomb = json(pinnedProfile());
    // Blanks after the opening brace keep the JSON valid and compress to almost nothing, so only
    // the inflated limit can refuse it.
    bomb.insert(1, QByteArray(1'200'000, ' '));
    const QString link = linkFor(bomb);
    ASSERT_LE(payloadOf(link).size(), 2000);
    EXPECT_THROW(Handoff::decode(link), Handoff::Invalid);
}

TEST(Handoff, InflationStopsAtTheLimitWhileItRuns)
{
    // Sixty-four MiB of zeros compresses to very little; inflate must give up once the limit is
    // passed, not after producing it all.
    QByteArray zeros(64 * 1024 * 1024, '\0');
    const QByteArray compressed = Handoff::deflate(zeros);
    zeros.clear();
    EXPECT_EQ(Handoff::inflate(compressed, 16384), std::nullopt);
    EXPECT_EQ(Handoff::inflate(Handoff::deflate(QByteArray(16384, 'a')), 16384), QByteArray(16384, 'a'));
    // Empty input is not a DEFLATE stream and yields nothing.
    EXPECT_EQ(Handoff::inflate(QByteArray(), 16384), std::nullopt);
}

TEST(Handoff, PayloadLengthLimit)
{
    // Stored (level 0) blocks make the payload's length a matter of arithmetic: 1500 bytes of
    // DEFLATE are 2000 characters, 1501 bytes are 2002.
    auto linkOfPayload = [](int payloadLength) {
        // Tries profile sizes from 1400 to 1599 until one gives a payload of the wanted length; an
        // empty result means none did, which the ASSERT below reports.
        for (qsizetype size = 1400; size < 1600; ++size) {
            const QString link = linkFor(profileOfSize(size, true), 0);
            if (payloadOf(link).size() == payloadLength) {
                return link;
            }
        }
        return QString();
    };
    const QString atLimit = linkOfPayload(2000);
    ASSERT_FALSE(atLimit.isEmpty());
    EXPECT_NO_THROW(Handoff::decode(atLimit));
    const QString over = linkOfPayload(2002);
    ASSERT_FALSE(over.isEmpty());
    EXPECT_THROW(Handoff::decode(over), Handoff::Invalid);
}

TEST(Handoff, StrictBase64)
{
    // Strict decoding needs a length that is a multiple of 4, padding only at the end and at most
    // two '=', and the standard alphabet: "QUI" lacks padding, "QU=I" pads in the middle, "Q==="
    // pads too much, and space and '-' are outside the alphabet.
    EXPECT_EQ(Handoff::strictBase64("QUJD"), QByteArray("ABC"));
    EXPECT_EQ(Handoff::strictBase64("QUI="), QByteArray("AB"));
    EXPECT_EQ(Handoff::strictBase64("QUI"), std::nullopt);
    EXPECT_EQ(Handoff::strictBase64("QU=I"), std::nullopt);
    EXPECT_EQ(Handoff::strictBase64("Q==="), std::nullopt);
    EXPECT_EQ(Handoff::strictBase64("QU I"), std::nullopt);
    EXPECT_EQ(Handoff::strictBase64("QU-I"), std::nullopt);
}
