// The profile checks of client-config.jq against what slips past a careless pattern: a final
// line feed (jq's "$" matches before one), other control characters, and files that hold no
// JSON document or more than one. The filter runs the way both scripts run it.
#include "fakes/HelperRoot.h"
#include "fakes/SampleProfile.h"
#include "fakes/TunneldProcess.h"
#include "support/TestFiles.h"
#include "tunnel/HelperStatus.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// Holds jq's exit code, standard output and standard error; the default code of -1 with empty
// output is what runFilter returns when the profile file could not be written or jq did not end
// normally.
struct FilterResult
{
    int code = -1;
    QByteArray output;
    QString errors;
};

// client-config.jq as tunneld.sh runs it: the profile read from a file, the secret from a pipe.
FilterResult runFilter(const QByteArray& profile)
{
    // The folder, and the profile file in it, live until runFilter returns, which is after jq has
    // finished with them.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("profile.json"));
    if (!TestFiles::write(file, profile)) {
        return {};
    }
    QProcess jq;
    // With -n jq reads no input of its own. The secret comes raw from /dev/stdin, and mode, API
    // address and cache path are plain string arguments. The profile file is named last, after the
    // filter file given with -f.
    jq.start(QStringLiteral("jq"),
        { QStringLiteral("-n"), QStringLiteral("--rawfile"), QStringLiteral("secret"), QStringLiteral("/dev/stdin"),
            QStringLiteral("--arg"), QStringLiteral("mode"), QStringLiteral("smart"), QStringLiteral("--arg"),
            QStringLiteral("api"), QStringLiteral("127.0.0.1:9097"), QStringLiteral("--arg"), QStringLiteral("cache"),
            dir.filePath(QStringLiteral("cache.db")), QStringLiteral("-f"),
            TunneldProcess::resource(QStringLiteral("client-config.jq")), file });
    // The secret is written without a line feed and the channel is closed, so jq's read of
    // /dev/stdin reaches end of file; an open channel would leave jq waiting until the 60-second
    // limit.
    jq.write("s3cret");
    jq.closeWriteChannel();
    // A timeout or crash gives the default FilterResult rather than a partial one.
    if (!jq.waitForFinished(60000) || jq.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    return { jq.exitCode(), jq.readAllStandardOutput(), QString::fromUtf8(jq.readAllStandardError()) };
}

// QJsonObject values are copies, so the inner object is taken out, changed and stored back; a
// missing inner object becomes a new one holding only this key.
void setIn(QJsonObject& profile, const QString& object, const QString& key, const QJsonValue& value)
{
    QJsonObject inner = profile.value(object).toObject();
    inner.insert(key, value);
    profile.insert(object, inner);
}

// change edits the sample profile in place; message is a piece of text expected in jq's standard
// error.
struct FieldCase
{
    const char* name;
    std::function<void(QJsonObject&)> change;
    const char* message;
};

void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProfileTextRefused : public ::testing::TestWithParam<FieldCase>
{
};

// A refusal must show three ways: a non-zero exit, no configuration on standard output, and an
// error that names the field.
TEST_P(ProfileTextRefused, NamingTheField)
{
    QJsonObject profile = SampleProfile::object();
    GetParam().change(profile);
    const FilterResult result = runFilter(SampleProfile::json(profile));
    EXPECT_NE(result.code, 0) << result.output.toStdString();
    EXPECT_TRUE(result.output.isEmpty());
    EXPECT_TRUE(result.errors.contains(QLatin1String(GetParam().message))) << result.errors.toStdString();
}

// Keys of the profile's inner objects for the two protocols.
const QString h2 = QStringLiteral("hysteria2");
const QString reality = QStringLiteral("reality");

// Appends `tail` to a field of an inner object.
std::function<void(QJsonObject&)> append(const QString& object, const char* key, const char* tail)
{
    // object, key and tail are captured by copy because the lambda is called after append returns.
    // A missing field reads as an empty string, so appending "\n" to it stores just "\n".
    return [=](QJsonObject& p) {
        const QString name = QLatin1String(key);
        setIn(p, object, name, p.value(object).toObject().value(name).toString() + QString::fromUtf8(tail));
    };
}

// Besides trailing line feeds, the cases carry other control characters: U+0085 (next line), DEL,
// vertical tab and escape.
INSTANTIATE_TEST_SUITE_P(Fields, ProfileTextRefused,
    ::testing::Values(FieldCase { "serverEndingInLineFeed",
                          [](QJsonObject& p) { p.insert(QStringLiteral("server"), QStringLiteral("203.0.113.7\n")); },
                          "no valid server address" },
        FieldCase { "serverOnTwoLines",
            [](QJsonObject& p) { p.insert(QStringLiteral("server"), QStringLiteral("a b\n203.0.113.7")); },
            "no valid server address" },
        FieldCase { "nameWithNextLine",
            [](QJsonObject& p) { p.insert(QStringLiteral("name"), QStringLiteral("Tokyo\u0085")); }, "no valid name" },
        FieldCase {
            "realityServerNameEndingInLineFeed", append(reality, "server_name", "\n"), "no valid Reality server name" },
        FieldCase { "uuidEndingInLineFeed", append(reality, "uuid", "\n"), "no valid Reality UUID" },
        FieldCase { "publicKeyEndingInLineFeed", append(reality, "public_key", "\n"), "no valid Reality public key" },
        FieldCase { "shortIDEndingInLineFeed", append(reality, "short_id", "\n"), "no valid Reality short ID" },
        FieldCase {
            "hysteriaServerNameEndingInLineFeed", append(h2, "server_name", "\n"), "no valid Hysteria2 server name" },
        FieldCase { "passwordWithDelete", append(h2, "password", "\x7f"), "no valid Hysteria2 password" },
        FieldCase { "obfuscationPasswordEndingInLineFeed", append(h2, "obfs_password", "\n"),
            "no valid Hysteria2 obfuscation password" },
        FieldCase { "certificateWithVerticalTab", append(h2, "certificate", "\v"), "no valid Hysteria2 certificate" },
        FieldCase { "certificateWithEscape",
            [](QJsonObject& p) {
                const QString pem = p.value(h2).toObject().value(QStringLiteral("certificate")).toString();
                // Escape goes after every line feed, so each PEM line but the first begins with
                // it.
                setIn(p, h2, QStringLiteral("certificate"), QString(pem).replace(QStringLiteral("\n"), "\n\x1b"));
            },
            "no valid Hysteria2 certificate" },
        FieldCase { "pinEndingInLineFeed",
            [](QJsonObject& p) {
                // The whole profile is replaced by the pinned sample, whose pin field gets a
                // trailing line feed; the refusal still names the certificate.
                QJsonObject pinned = SampleProfile::pinned();
                append(h2, "certificate_public_key_sha256", "\n")(pinned);
                p = pinned;
            },
            "no valid Hysteria2 certificate" }),
    [](const auto& info) { return std::string(info.param.name); });

// Each "\n" becomes "\r\n", and the filter must still accept this: carriage returns before line
// feeds are not refused like the other control characters.
TEST(ProfileText, ACertificateWithWindowsLineEndsIsStillAPEM)
{
    QJsonObject profile = SampleProfile::object();
    const QString pem = profile.value(h2).toObject().value(QStringLiteral("certificate")).toString();
    setIn(
        profile, h2, QStringLiteral("certificate"), QString(pem).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    const FilterResult result = runFilter(SampleProfile::json(profile));
    EXPECT_EQ(result.code, 0) << result.errors.toStdString();
}

struct DocumentCase
{
    const char* name;
    QByteArray bytes;
};

void PrintTo(const DocumentCase& c, std::ostream* os)
{
    *os << c.name;
}

// The cases cover too many documents (two profiles, a profile and a number) and none at all
// (empty, white space only).
class ProfileFileRefused : public ::testing::TestWithParam<DocumentCase>
{
};

// Only the exit code and empty output are checked here; no error text is required.
TEST_P(ProfileFileRefused, UnlessItHoldsExactlyOneDocument)
{
    const FilterResult result = runFilter(GetParam().bytes);
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.output.isEmpty()) << result.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, ProfileFileRefused,
    ::testing::Values(DocumentCase { "twoProfiles", SampleProfile::json() + "\n" + SampleProfile::json() },
        DocumentCase { "aProfileAndANumber", SampleProfile::json() + " 1" }, DocumentCase { "empty", QByteArray() },
        DocumentCase { "onlyWhiteSpace", QByteArray(" \n\t\n") }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileFile, OneDocumentWithWhiteSpaceAroundIsAccepted)
{
    // White space before and after the one document is accepted. The secret piped in as "s3cret"
    // must come out unchanged in experimental.clash_api.secret.
    const FilterResult result = runFilter("\n " + SampleProfile::json() + "\n\n");
    ASSERT_EQ(result.code, 0) << result.errors.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(result.output)
                  .object()
                  .value(QStringLiteral("experimental"))
                  .toObject()
                  .value(QStringLiteral("clash_api"))
                  .toObject()
                  .value(QStringLiteral("secret"))
                  .toString(),
        QStringLiteral("s3cret"));
}

// --- The same refusals where the scripts use the filter ---

TEST(ProfileFile, TunneldRefusesAnInstalledFileOfTwoProfiles)
{
    QTemporaryDir dir;
    const QString helperDir = dir.filePath(QStringLiteral("helper"));
    ASSERT_TRUE(TestFiles::write(
        helperDir + QStringLiteral("/profile.json"), SampleProfile::json() + "\n" + SampleProfile::json()));
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), "smart\n"));
    // Default options: only the invalid installed profile differs from a normal start.
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    // The helper reports an error for the mode it was asked for, with a general message, and
    // singBoxStarts shows sing-box was never launched.
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("error smart "))) << helper.status().toStdString();
    EXPECT_EQ(HelperStatus::parse(helper.status()).errorMessage(),
        QStringLiteral("The installed server profile isn't valid."));
    EXPECT_EQ(helper.singBoxStarts(), 0);
}

// The installer runs through HelperRoot, which supplies install, tree and systemctlLog.
class ProfileInstall : public HelperRoot
{
};

TEST_F(ProfileInstall, TheInstallerRefusesAFileOfTwoProfilesAndLeavesNothing)
{
    // The installer must exit non-zero and print its format message.
    const ProcessResult result = install(SampleProfile::json() + "\n" + SampleProfile::json());
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.output.contains(QLatin1String("The server profile has no valid format.")))
        << result.output.toStdString();
    // The installed tree is empty and no systemctl log file exists, so a refused profile leaves
    // nothing installed behind.
    EXPECT_TRUE(tree().isEmpty()) << tree().keys().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(systemctlLog));
}

} // namespace
