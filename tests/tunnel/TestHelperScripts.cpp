// The privileged helper's scripts run for real: linted, the configuration filter run with jq,
// tunneld.sh in the foreground against a temporary helper folder with the stand-in sing-box,
// and the install and uninstall scripts as root against a temporary root folder.
#include "fakes/SampleProfile.h"
#include "fakes/TunneldProcess.h"
#include "support/TestFiles.h"
#include "tunnel/HelperStatus.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixed search path. The missing-sing-box test searches it, and the install scripts get it as PATH
// after the fakes folder, so they search only these folders.
const QString systemPath = QStringLiteral("/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");

// Exit code and merged stdout and stderr of one child process; code stays -1 when the program
// didn't start, timed out or crashed.
struct ProcessResult
{
    int code = -1;
    QString output;
};

// Starts the program with the given environment, writes input to its stdin and waits. It allows 10
// s to start and 60 s to finish.
ProcessResult run(
    const QString& program, const QStringList& arguments, const QProcessEnvironment& env, const QByteArray& input = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that can't start yields the default result, code -1 and empty output.
    if (!process.waitForStarted(10000)) {
        return {};
    }
    // Closing stdin after the write is what ends jq's input in makeConfig; without it jq would
    // wait for more data until the 60 s timeout.
    process.write(input);
    process.closeWriteChannel();
    // On timeout the child is killed and reaped before the QProcess goes out of scope, and the
    // result is again code -1.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A crash reports -1 rather than whatever exit code QProcess holds; the merged output is
    // decoded as local 8-bit text.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromLocal8Bit(process.readAll()) };
}

// Same as above, with the caller's own environment and nothing on stdin.
ProcessResult run(const QString& program, const QStringList& arguments)
{
    return run(program, arguments, QProcessEnvironment::systemEnvironment());
}

// Owner name and permission bits, without following a link.
struct FileMode
{
    QString owner;
    // Only permission, setuid, setgid and sticky bits are kept, so a regular file whose st_mode is
    // 0100644 reads 0644.
    unsigned mode = 0;
    // The defaulted == compares all three fields, so an expected FileMode written as { owner, mode
    // } also requires that the path is not a link.
    bool link = false;

    friend bool operator==(const FileMode&, const FileMode&) = default;
    // Lets gtest print a mismatch as owner, octal mode and " link", e.g. "root 644".
    friend void PrintTo(const FileMode& m, std::ostream* os)
    {
        *os << m.owner.toStdString() << " " << std::oct << m.mode << (m.link ? " link" : "");
    }
};

// lstat describes a link itself, not its target. A missing path reports owner "<missing>" and mode
// 0, which matches no expected entry.
FileMode fileMode(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return { QStringLiteral("<missing>"), 0, false };
    }
    // A uid without a passwd entry is shown as its number.
    const passwd* pw = ::getpwuid(st.st_uid);
    return { pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(st.st_uid), st.st_mode & 07777u,
        S_ISLNK(st.st_mode) };
}

// Tests that chown files or install as root skip themselves when this is false.
bool isRoot()
{
    return ::geteuid() == 0;
}

// --- Lint ---

class ScriptLint : public ::testing::TestWithParam<const char*>
{
};

// Same lint check as the parameterised test above: executable, bash -n clean, shellcheck -x clean.
TEST_P(ScriptLint, ParsesAndPassesShellcheck)
{
    const QString path = TunneldProcess::sourceFile(QLatin1String(GetParam()));
    ASSERT_TRUE(QFileInfo(path).isExecutable()) << GetParam();
    const ProcessResult syntax = run(QStringLiteral("bash"), { QStringLiteral("-n"), path });
    EXPECT_EQ(syntax.code, 0) << syntax.output.toStdString();
    const ProcessResult check = run(QStringLiteral("shellcheck"), { QStringLiteral("-x"), path });
    EXPECT_EQ(check.code, 0) << check.output.toStdString();
}

// Only the helper's three scripts and the systemctl fake are linted here; names become e.g.
// "tunneld" and "systemctl".
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptLint,
    ::testing::Values("resources/install-helper.sh", "resources/uninstall-helper.sh", "resources/tunneld.sh",
        "tests/fakes/bin/systemctl"),
    [](const auto& info) {
        std::string name = QFileInfo(QLatin1String(info.param)).completeBaseName().toStdString();
        std::erase(name, '-');
        return name;
    });

// --- The client configuration ---

struct ConfigResult
{
    int code = -1;
    QJsonObject config;
    QString output;
};

// Runs client-config.jq under jq with the profile JSON on stdin and the mode, secret and API
// address passed as string arguments. The output becomes config when it parses as a JSON object,
// else config is empty; the raw text stays in output for failure messages.
ConfigResult makeConfig(const QByteArray& profile, const QString& mode = QStringLiteral("smart"))
{
    const ProcessResult result = run(QStringLiteral("jq"),
        { QStringLiteral("--arg"), QStringLiteral("mode"), mode, QStringLiteral("--arg"), QStringLiteral("secret"),
            QStringLiteral("s3cret"), QStringLiteral("--arg"), QStringLiteral("api"), QStringLiteral("127.0.0.1:9097"),
            QStringLiteral("-f"), TunneldProcess::resource(QStringLiteral("client-config.jq")) },
        QProcessEnvironment::systemEnvironment(), profile);
    // A refusal prints an error instead of JSON, so config is empty then and only code and output
    // matter.
    return { result.code, QJsonDocument::fromJson(result.output.toUtf8()).object(), result.output };
}

// Returns the first outbound whose tag matches; an empty object when none does, so later lookups
// give undefined values instead of failing.
QJsonObject outbound(const QJsonObject& config, const QString& tag)
{
    for (const auto& value : config.value(QStringLiteral("outbounds")).toArray()) {
        if (value.toObject().value(QStringLiteral("tag")).toString() == tag) {
            return value.toObject();
        }
    }
    return {};
}

// True when some route rule sends private addresses to the "direct" outbound. Only smart mode has
// such a rule, which is how configMode tells the two modes apart.
bool routesPrivateDirect(const QJsonObject& config)
{
    for (const auto& rule : config.value(QStringLiteral("route")).toObject().value(QStringLiteral("rules")).toArray()) {
        if (rule.toObject().value(QStringLiteral("ip_is_private")).toBool()
            && rule.toObject().value(QStringLiteral("outbound")).toString() == QLatin1String("direct")) {
            return true;
        }
    }
    return false;
}

TEST(ClientConfig, CarriesTheProfileTheTunnelAndTheControlAPI)
{
    const ConfigResult smart = makeConfig(SampleProfile::json());
    ASSERT_EQ(smart.code, 0) << smart.output.toStdString();
    const QJsonObject tun = smart.config.value(QStringLiteral("inbounds")).toArray().first().toObject();
    EXPECT_EQ(tun.value(QStringLiteral("type")).toString(), QStringLiteral("tun"));
    EXPECT_EQ(tun.value(QStringLiteral("address")).toArray().first().toString(), QStringLiteral("172.19.0.1/30"));
    // The Clash API settings carry exactly the address and secret passed to jq.
    const QJsonObject api
        = smart.config.value(QStringLiteral("experimental")).toObject().value(QStringLiteral("clash_api")).toObject();
    EXPECT_EQ(api.value(QStringLiteral("external_controller")).toString(), QStringLiteral("127.0.0.1:9097"));
    EXPECT_EQ(api.value(QStringLiteral("secret")).toString(), QStringLiteral("s3cret"));

    // The server address and port come from the profile's top-level fields.
    const QJsonObject reality = outbound(smart.config, QStringLiteral("reality"));
    EXPECT_EQ(reality.value(QStringLiteral("server")).toString(), QStringLiteral("203.0.113.7"));
    EXPECT_EQ(reality.value(QStringLiteral("server_port")).toInt(), 443);
    const QJsonObject hysteria = outbound(smart.config, QStringLiteral("hysteria2"));
    const QJsonObject profileHysteria = SampleProfile::object().value(QStringLiteral("hysteria2")).toObject();
    // The PEM certificate must reach the TLS settings unchanged; comparing QJsonValues also
    // catches a changed type.
    EXPECT_EQ(hysteria.value(QStringLiteral("tls")).toObject().value(QStringLiteral("certificate")),
        profileHysteria.value(QStringLiteral("certificate")));
    EXPECT_EQ(hysteria.value(QStringLiteral("obfs")).toObject().value(QStringLiteral("password")).toString(),
        QStringLiteral("placeholder-obfs"));
    const QJsonObject group = outbound(smart.config, QStringLiteral("proxy"));
    // The "proxy" group lists reality before hysteria2, and QJsonArray equality checks that order
    // too.
    EXPECT_EQ(group.value(QStringLiteral("outbounds")).toArray(),
        (QJsonArray { QStringLiteral("reality"), QStringLiteral("hysteria2") }));
    // Traffic no rule matches goes to the proxy group.
    EXPECT_EQ(smart.config.value(QStringLiteral("route")).toObject().value(QStringLiteral("final")).toString(),
        QStringLiteral("proxy"));

    // Smart keeps the local network outside the tunnel; global sends everything through it.
    EXPECT_TRUE(routesPrivateDirect(smart.config));
    // Same profile in global mode; the private-address rule must be absent.
    const ConfigResult global = makeConfig(SampleProfile::json(), QStringLiteral("global"));
    ASSERT_EQ(global.code, 0);
    EXPECT_FALSE(routesPrivateDirect(global.config));
}

TEST(ClientConfig, PinnedCertificateReplacesThePEM)
{
    // The pinned profile carries a public-key hash instead of a PEM certificate.
    const ConfigResult result = makeConfig(SampleProfile::json(SampleProfile::pinned()));
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    const QJsonObject tls
        = outbound(result.config, QStringLiteral("hysteria2")).value(QStringLiteral("tls")).toObject();
    EXPECT_FALSE(tls.contains(QStringLiteral("certificate")));
    // 32 bytes, the size of a SHA-256 digest, encode to 44 base64 characters; the pin must arrive
    // as the first element of an array.
    EXPECT_EQ(tls.value(QStringLiteral("certificate_public_key_sha256")).toArray().first().toString(),
        QString::fromLatin1(QByteArray(32, '\x07').toBase64()));
}

// One refused profile: the test name, a change applied to the sample profile, and text the error
// output must contain.
struct BadProfile
{
    const char* name;
    std::function<void(QJsonObject&)> change;
    const char* message;
};

void PrintTo(const BadProfile& c, std::ostream* os)
{
    *os << c.name;
}

// Sets or, for an undefined value, removes a key inside a nested object. value() returns a copy,
// so the changed inner object has to be inserted back.
void setIn(QJsonObject& profile, const QString& object, const QString& key, const QJsonValue& value)
{
    QJsonObject inner = profile.value(object).toObject();
    if (value.isUndefined()) {
        inner.remove(key);
    } else {
        inner.insert(key, value);
    }
    profile.insert(object, inner);
}

class ClientConfigRefuses : public ::testing::TestWithParam<BadProfile>
{
};

// Each broken profile must make jq exit non-zero with the expected words in its output.
TEST_P(ClientConfigRefuses, AFieldThatFailsItsCheck)
{
    QJsonObject profile = SampleProfile::object();
    GetParam().change(profile);
    const ConfigResult result = makeConfig(SampleProfile::json(profile));
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.output.contains(QLatin1String(GetParam().message))) << result.output.toStdString();
}

// Short names for the two nested objects the cases change.
const QString h2 = QStringLiteral("hysteria2");
const QString reality = QStringLiteral("reality");

// Each case breaks one field. For example, version must be the number 1, so both "1" as text and 2
// fail, and the port must be a number from 1 to 65535, so 0, 70000 and "443" fail.
INSTANTIATE_TEST_SUITE_P(Fields, ClientConfigRefuses,
    ::testing::Values(
        BadProfile { "versionText", [](QJsonObject& p) { p.insert(QStringLiteral("version"), QStringLiteral("1")); },
            "no valid version" },
        BadProfile { "version2", [](QJsonObject& p) { p.insert(QStringLiteral("version"), 2); }, "no valid version" },
        BadProfile { "nameWithControl",
            [](QJsonObject& p) { p.insert(QStringLiteral("name"), QStringLiteral("a\nb")); }, "no valid name" },
        BadProfile { "serverWithShell",
            [](QJsonObject& p) { p.insert(QStringLiteral("server"), QStringLiteral("$(reboot)")); },
            "no valid server address" },
        BadProfile { "serverWithSpace",
            [](QJsonObject& p) { p.insert(QStringLiteral("server"), QStringLiteral("a b")); },
            "no valid server address" },
        BadProfile { "portZero", [](QJsonObject& p) { p.insert(QStringLiteral("port"), 0); }, "no valid port" },
        BadProfile { "portTooLarge", [](QJsonObject& p) { p.insert(QStringLiteral("port"), 70000); }, "no valid port" },
        BadProfile { "portText", [](QJsonObject& p) { p.insert(QStringLiteral("port"), QStringLiteral("443")); },
            "no valid port" },
        BadProfile {
            "noReality", [](QJsonObject& p) { p.remove(QStringLiteral("reality")); }, "no valid Reality settings" },
        BadProfile { "badUUID", [](QJsonObject& p) { setIn(p, reality, QStringLiteral("uuid"), QStringLiteral("x")); },
            "no valid Reality UUID" },
        BadProfile { "shortPublicKey",
            [](QJsonObject& p) { setIn(p, reality, QStringLiteral("public_key"), QString(42, QLatin1Char('a'))); },
            "no valid Reality public key" },
        BadProfile { "oddShortID",
            [](QJsonObject& p) { setIn(p, reality, QStringLiteral("short_id"), QStringLiteral("abc")); },
            "no valid Reality short ID" },
        BadProfile { "noHysteria2", [](QJsonObject& p) { p.remove(QStringLiteral("hysteria2")); },
            "no valid Hysteria2 settings" },
        BadProfile { "passwordWithLineFeed",
            [](QJsonObject& p) { setIn(p, h2, QStringLiteral("password"), QStringLiteral("a\nb")); },
            "no valid Hysteria2 password" },
        BadProfile { "certificateNotPEM",
            [](QJsonObject& p) { setIn(p, h2, QStringLiteral("certificate"), QStringLiteral("hello")); },
            "no valid Hysteria2 certificate" },
        BadProfile { "pinOf43Characters",
            [](QJsonObject& p) {
                // The PEM is removed first so that only the 43-character pin remains. It is one
                // short of the 44 characters a 32-byte digest encodes to, so the certificate check
                // fails.
                setIn(p, h2, QStringLiteral("certificate"), QJsonValue(QJsonValue::Undefined));
                setIn(p, h2, QStringLiteral("certificate_public_key_sha256"), QString(43, QLatin1Char('A')));
            },
            "no valid Hysteria2 certificate" }),
    [](const auto& info) { return std::string(info.param.name); });

// Only the words the filter knows are accepted as the mode argument.
TEST(ClientConfig, RefusesAnUnknownMode)
{
    const ConfigResult result = makeConfig(SampleProfile::json(), QStringLiteral("turbo"));
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.output.contains(QLatin1String("Unknown routing mode"))) << result.output.toStdString();
}

// --- tunneld.sh in the foreground ---

class Tunneld : public ::testing::Test
{
protected:
    // Each test gets a fresh temporary folder, deleted when the fixture is destroyed.
    QTemporaryDir dir;
    // Members are initialised in declaration order, so dir exists before this path is built from
    // it.
    QString helperDir = dir.filePath(QStringLiteral("helper"));

    // Every helper starts with a state folder, a sample profile and the desired word "off".
    void SetUp() override
    {
        QDir().mkpath(helperDir + QStringLiteral("/state"));
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/profile.json"), SampleProfile::json()));
        setDesired("off\n");
    }

    // The bytes are written as given, so tests decide whether the word ends in a newline.
    void setDesired(const QByteArray& word)
    {
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), word));
    }
    // An empty restart file is a request; the helper deletes it once it has acted on it.
    void requestRestart() { ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/restart"), {})); }
    // Read anew on each call, because each sing-box start gets a new secret; trimmed of its
    // newline.
    QString secret() const
    {
        return QString::fromUtf8(TestFiles::read(helperDir + QStringLiteral("/run/api-secret"))).trimmed();
    }

    // Reads the config.json the helper handed sing-box and names its mode by the private-address
    // rule.
    static QString configMode(const TunneldProcess& helper)
    {
        const QJsonObject config
            = QJsonDocument::fromJson(TestFiles::read(helper.recordFile(QStringLiteral("config.json")))).object();
        return routesPrivateDirect(config) ? QStringLiteral("smart") : QStringLiteral("global");
    }

    // The HTTP status of a GET to the control API, with or without the bearer secret.
    static int apiStatus(const TunneldProcess& helper, const QString& path, const std::optional<QString>& secret)
    {
        // The manager and reply live only for this call, and QSignalSpy::wait runs the event loop
        // until the reply finishes.
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(QStringLiteral("http://") + helper.apiAddress() + path));
        if (secret) {
            // The control API expects the secret as a bearer token.
            request.setRawHeader("Authorization", "Bearer " + secret->toUtf8());
        }
        QNetworkReply* reply = manager.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // No reply within 10 s gives -1.
        if (!finished.wait(10000)) {
            return -1;
        }
        // A reply without an HTTP status, such as a refused connection, gives 0.
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return code;
    }
};

// Off, then smart, global and off again, each step waited for through the status file.
TEST_F(Tunneld, FollowsOffSmartAndGlobal)
{
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("stopped"))) << helper.output().toStdString();
    // While the desired word is off, sing-box is never started.
    EXPECT_EQ(helper.singBoxStarts(), 0);

    setDesired("smart\n");
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    EXPECT_TRUE(HelperStatus::parse(helper.status()).runningIn(RouteMode::Smart));
    EXPECT_EQ(configMode(helper), QStringLiteral("smart"));
    // The secret is root's alone when no owner is recorded, and guards the control API.
    EXPECT_EQ(fileMode(helperDir + QStringLiteral("/run/api-secret")).mode, 0400u);
    // config.json holds the secret and is root's alone; the status file is readable by everyone.
    EXPECT_EQ(fileMode(helperDir + QStringLiteral("/run/config.json")).mode, 0600u);
    EXPECT_EQ(fileMode(helperDir + QStringLiteral("/run/status")).mode, 0644u);
    // The API answers 200 with the bearer secret and 401 without it.
    EXPECT_EQ(apiStatus(helper, QStringLiteral("/proxies"), secret()), 200);
    EXPECT_EQ(apiStatus(helper, QStringLiteral("/proxies"), std::nullopt), 401);
    // Kept to check that switching modes ends this process.
    const qint64 smartPid = helper.singBoxPid();

    setDesired("global\n");
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running global "))) << helper.output().toStdString();
    // A mode change means a second start, not a reload of the running process.
    EXPECT_EQ(helper.singBoxStarts(), 2);
    EXPECT_EQ(configMode(helper), QStringLiteral("global"));
    // kill with signal 0 only probes the pid; a non-zero result means the smart-mode process is
    // gone.
    EXPECT_NE(::kill(static_cast<pid_t>(smartPid), 0), 0);

    setDesired("off\n");
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("stopped")));
    // After "off" the last sing-box has exited as well, and stopping the helper exits 0.
    EXPECT_NE(::kill(static_cast<pid_t>(helper.singBoxPid()), 0), 0);
    EXPECT_EQ(helper.stop(), 0);
}

// Each restart request gives one new sing-box start with a new secret.
TEST_F(Tunneld, RestartsOncePerRestartRequest)
{
    setDesired("smart\n");
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    const QString firstSecret = secret();
    requestRestart();
    // The status already reads "running smart", so the test first waits for the second start and
    // only then for the status.
    ASSERT_TRUE(QTest::qWaitFor([&] { return helper.singBoxStarts() == 2; }, 15000));
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart ")));
    // The request file is consumed; left in place it would trigger another restart.
    EXPECT_FALSE(QFileInfo::exists(helperDir + QStringLiteral("/state/restart")));
    EXPECT_NE(secret(), firstSecret);
    // 300 ms without a third start shows that one request gave one restart.
    QTest::qWait(300);
    EXPECT_EQ(helper.singBoxStarts(), 2);
}

// A killed sing-box turns the status into an error with a readable message, and a restart request
// brings the tunnel back.
TEST_F(Tunneld, ReportsASingBoxThatDiesAndRecoversOnRestart)
{
    setDesired("smart\n");
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    // SIGKILL cannot be caught, so sing-box ends at once.
    ASSERT_EQ(::kill(static_cast<pid_t>(helper.singBoxPid()), SIGKILL), 0);
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("error smart ")));
    const HelperStatus status = HelperStatus::parse(helper.status());
    // 137 is the shell's 128 plus signal 9, SIGKILL.
    EXPECT_EQ(status.errorMessage(), QStringLiteral("sing-box stopped unexpectedly (exit status 137)."));

    requestRestart();
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart ")));
}

// With a 1 s retry delay the helper starts sing-box again by itself after it dies.
TEST_F(Tunneld, RetriesAFailedTunnelWhileTheErrorStaysShown)
{
    setDesired("smart\n");
    TunneldProcess::Options options;
    options.retrySeconds = 1;
    TunneldProcess helper(helperDir, options);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(helper.singBoxPid()), SIGKILL), 0);
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("error smart ")));
    // Every polled status is kept until one reads "running smart".
    QStringList seen;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            seen.append(helper.status());
            return seen.last().startsWith(QLatin1String("running smart "));
        },
        15000));
    // While retrying, the helper must not show "starting"; the error stays until the tunnel runs
    // again.
    for (const QString& status : seen) {
        EXPECT_FALSE(status.startsWith(QLatin1String("starting"))) << status.toStdString();
    }
    // Exactly one retry was needed.
    EXPECT_EQ(helper.singBoxStarts(), 2);
}

TEST_F(Tunneld, ReportsAMissingSingBox)
{
    // The helper would find an installed sing-box on this path, so the test cannot run there.
    if (!QStandardPaths::findExecutable(QStringLiteral("sing-box"), systemPath.split(QLatin1Char(':'))).isEmpty()) {
        GTEST_SKIP() << "a real sing-box is installed on this machine";
    }
    setDesired("global\n");
    TunneldProcess::Options options;
    // Without the fake sing-box, no sing-box is found.
    options.withSingBox = false;
    TunneldProcess helper(helperDir, options);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("error global "))) << helper.output().toStdString();
    EXPECT_EQ(HelperStatus::parse(helper.status()).errorMessage(), QStringLiteral("sing-box is not installed."));
}

// One form of the desired file: plant receives the state folder and a path outside the helper
// folder.
struct DesiredCase
{
    const char* name;
    std::function<void(const QString& stateDir, const QString& outside)> plant;
};

void PrintTo(const DesiredCase& c, std::ostream* os)
{
    *os << c.name;
}

// Combines the helper folder fixture with one DesiredCase per instance.
class TunneldUntrustedState : public Tunneld, public ::testing::WithParamInterface<DesiredCase>
{
};

TEST_P(TunneldUntrustedState, CountsAsOff)
{
    // Removes the "off" written by SetUp, so only the planted form is present.
    QFile::remove(helperDir + QStringLiteral("/state/desired"));
    GetParam().plant(helperDir + QStringLiteral("/state"), dir.filePath(QStringLiteral("outside")));
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("stopped"))) << helper.output().toStdString();
    // 300 ms more, to see that no sing-box start follows the "stopped" status.
    QTest::qWait(300);
    EXPECT_EQ(helper.singBoxStarts(), 0);
    EXPECT_TRUE(helper.status().startsWith(QLatin1String("stopped")));
}

// Forms that must all count as off: no file, a word the helper doesn't know, a valid word in
// capitals, a link to a file holding "smart", a folder and a named pipe.
INSTANTIATE_TEST_SUITE_P(Forms, TunneldUntrustedState,
    ::testing::Values(DesiredCase { "missing", [](const QString&, const QString&) {} },
        DesiredCase { "otherWord",
            [](const QString& state, const QString&) { ASSERT_TRUE(TestFiles::write(state + "/desired", "on\n")); } },
        DesiredCase { "capitals",
            [](const QString& state, const QString&) { ASSERT_TRUE(TestFiles::write(state + "/desired", "SMART")); } },
        DesiredCase { "linkToAWord",
            [](const QString& state, const QString& outside) {
                ASSERT_TRUE(TestFiles::write(outside, "smart\n"));
                QFile::link(outside, state + "/desired");
            } },
        DesiredCase { "folder", [](const QString& state, const QString&) { QDir().mkpath(state + "/desired"); } },
        // A pipe with no writer must not hold the helper up.
        DesiredCase { "pipe",
            [](const QString& state, const QString&) {
                // Opening a pipe for reading waits for a writer, yet the helper must still reach
                // "stopped".
                ASSERT_EQ(::mkfifo(QFile::encodeName(state + "/desired").constData(), 0644), 0);
            } }),
    [](const auto& info) { return std::string(info.param.name); });

// A restart file that is a link to a file outside still triggers the restart, but the target keeps
// its content and the link is gone.
TEST_F(Tunneld, RestartLinkIsRemovedNotFollowed)
{
    setDesired("smart\n");
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart ")));
    const QString outside = dir.filePath(QStringLiteral("precious"));
    ASSERT_TRUE(TestFiles::write(outside, "keep"));
    ASSERT_TRUE(QFile::link(outside, helperDir + QStringLiteral("/state/restart")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return helper.singBoxStarts() == 2; }, 15000));
    EXPECT_EQ(TestFiles::read(outside), "keep");
    EXPECT_FALSE(QFileInfo(helperDir + QStringLiteral("/state/restart")).isSymLink());
}

// With an owner file naming a user, the API secret belongs to that user and keeps mode 0400, and
// is no link.
TEST_F(Tunneld, SecretBelongsToTheInstallingUser)
{
    if (!isRoot()) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/owner"), "nobody\n"));
    setDesired("smart\n");
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    EXPECT_EQ(fileMode(helperDir + QStringLiteral("/run/api-secret")), (FileMode { QStringLiteral("nobody"), 0400u }));
}

// Stopping the helper brings the status to "stopped" and ends sing-box within 5 s.
TEST_F(Tunneld, StopsSingBoxWhenStopped)
{
    setDesired("smart\n");
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart ")));
    const auto pid = static_cast<pid_t>(helper.singBoxPid());
    EXPECT_EQ(helper.stop(), 0);
    EXPECT_TRUE(helper.status().startsWith(QLatin1String("stopped")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid, 0) != 0; }, 5000));
}

// A second helper on the same folder exits by itself with a non-zero code within 10 s, and the
// first keeps running.
TEST_F(Tunneld, OneHelperPerFolder)
{
    TunneldProcess first(helperDir);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForStatus(QStringLiteral("stopped")));
    TunneldProcess second(helperDir);
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.running(); }, 10000));
    EXPECT_NE(second.stop(), 0);
    EXPECT_TRUE(first.running());
}

TEST_F(Tunneld, ServesTheControlAPIOnPort9097)
{
    // unshare --net needs root; running "true" in a new namespace shows that it works here.
    if (!isRoot() || run(QStringLiteral("unshare"), { QStringLiteral("--net"), QStringLiteral("true") }).code != 0) {
        GTEST_SKIP() << "needs a private network namespace (root)";
    }
    // A private network namespace has a loopback of its own, so the built-in port is free.
    setDesired("smart\n");
    TunneldProcess::Options options;
    options.builtInApiAddress = true;
    // bash -c brings up the namespace's loopback and then execs "$@"; "netns" fills $0, so the
    // arguments that follow it become $@.
    options.wrapper = { QStringLiteral("unshare"), QStringLiteral("--net"), QStringLiteral("/bin/bash"),
        QStringLiteral("-c"), QStringLiteral("ip link set lo up && exec \"$@\""), QStringLiteral("netns") };
    TunneldProcess helper(helperDir, options);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    const QJsonObject config
        = QJsonDocument::fromJson(TestFiles::read(helper.recordFile(QStringLiteral("config.json")))).object();
    // The recorded config must name the built-in address as the API controller.
    EXPECT_EQ(config.value(QStringLiteral("experimental"))
                  .toObject()
                  .value(QStringLiteral("clash_api"))
                  .toObject()
                  .value(QStringLiteral("external_controller"))
                  .toString(),
        QStringLiteral("127.0.0.1:9097"));
    EXPECT_EQ(helper.stop(), 0);
}

// --- Install and uninstall, as root, under a temporary root folder ---

class HelperInstall : public ::testing::Test
{
public:
    // Each test gets a fresh folder that acts as the root of the installed system.
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("root"));
    // The helper folder, the unit file and the systemctl log all lie under this temporary root.
    QString helperDir = root + QStringLiteral("/var/lib/skerrow");
    QString unitFile = root + QStringLiteral("/etc/systemd/system/skerrow-helper.service");
    QString systemctlLog = dir.filePath(QStringLiteral("systemctl.log"));
    // The profile file the install script gets as its argument.
    QString profileFile = dir.filePath(QStringLiteral("profile.json.new-1"));
    // The user the state folder is given to; the refusal cases change it.
    QString user = QStringLiteral("nobody");

    // Every test here skips unless it runs as root.
    void SetUp() override
    {
        if (!isRoot()) {
            GTEST_SKIP() << "the helper is installed as root";
        }
        QDir().mkpath(root);
        // Like /var/lib and the user's own folders, the way to the files is open to the user.
        ::chmod(QFile::encodeName(dir.path()).constData(), 0711);
    }

    // The application hands the script a temporary file of the user's own, mode 0600.
    void handToUser(const QString& path) const
    {
        // Does nothing for an unknown user or a path that isn't a regular file, so refusal cases
        // with links, devices or unknown users reach the script as prepared.
        const passwd* pw = ::getpwnam(user.toLocal8Bit().constData());
        const QFileInfo info(path);
        if (pw == nullptr || !info.isFile() || info.isSymLink()) {
            return;
        }
        // After chown and chmod 0600 only the user can read the file, so the script has to read it
        // with the user's rights.
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    }

    // The fakes folder comes first in PATH, so systemctl resolves to the fake, which logs each
    // call to the given file; the root variable sends every installed path under the temporary
    // root.
    QProcessEnvironment env() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), TunneldProcess::fakesBin() + QLatin1Char(':') + systemPath);
        env.insert(QStringLiteral("SKERROW_ROOT"), root);
        env.insert(QStringLiteral("FAKE_SYSTEMCTL_LOG"), systemctlLog);
        return env;
    }

    // Writes the profile and installs it with the default resources.
    ProcessResult install(const QByteArray& profile = SampleProfile::json())
    {
        EXPECT_TRUE(TestFiles::write(profileFile, profile));
        return installFile(profileFile);
    }

    // The script gets the resources folder, the profile path and the user name, in that order.
    ProcessResult installFile(
        const QString& path, const QString& resources = TunneldProcess::resource(QString()), bool usersFile = true)
    {
        // Only the fixture's own profile file is handed to the user; usersFile false leaves it
        // root's, and a path replaced by a case, such as /dev/zero, is never changed.
        if (usersFile && path == profileFile) {
            handToUser(path);
        }
        return run(QStringLiteral("/bin/bash"),
            { TunneldProcess::resource(QStringLiteral("install-helper.sh")), resources, path, user }, env());
    }

    // The uninstall script takes no arguments; it finds everything through the root variable.
    ProcessResult uninstall()
    {
        return run(
            QStringLiteral("/bin/bash"), { TunneldProcess::resource(QStringLiteral("uninstall-helper.sh")) }, env());
    }

    // Every path under the root folder with its owner and mode.
    QMap<QString, FileMode> tree() const
    {
        // Keys are paths relative to the root, such as "/etc". Hidden and System include dot
        // files, links and pipes, and links to folders are listed, not entered.
        QMap<QString, FileMode> files;
        QDirIterator it(
            root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(path.mid(root.size()), fileMode(path));
        }
        return files;
    }
};

// Comparing the whole tree also fails on any extra file, folder or link.
TEST_F(HelperInstall, LeavesExactlyTheFilesTheApplicationReliesOn)
{
    const ProcessResult result = install();
    ASSERT_EQ(result.code, 0) << result.output.toStdString();

    // Folders are root's and mode 0755.
    const FileMode rootDir { QStringLiteral("root"), 0755u };
    // Only the state folder and the desired file are the user's; the profile is root's with mode
    // 0600.
    const QMap<QString, FileMode> expected {
        { QStringLiteral("/etc"), rootDir },
        { QStringLiteral("/etc/systemd"), rootDir },
        { QStringLiteral("/etc/systemd/system"), rootDir },
        { QStringLiteral("/etc/systemd/system/skerrow-helper.service"), { QStringLiteral("root"), 0644u } },
        { QStringLiteral("/var"), rootDir },
        { QStringLiteral("/var/lib"), rootDir },
        { QStringLiteral("/var/lib/skerrow"), rootDir },
        { QStringLiteral("/var/lib/skerrow/bin"), rootDir },
        { QStringLiteral("/var/lib/skerrow/bin/tunneld.sh"), { QStringLiteral("root"), 0755u } },
        { QStringLiteral("/var/lib/skerrow/bin/client-config.jq"), { QStringLiteral("root"), 0644u } },
        { QStringLiteral("/var/lib/skerrow/run"), rootDir },
        { QStringLiteral("/var/lib/skerrow/state"), { user, 0755u } },
        { QStringLiteral("/var/lib/skerrow/state/desired"), { user, 0644u } },
        { QStringLiteral("/var/lib/skerrow/server.json"), { QStringLiteral("root"), 0644u } },
        { QStringLiteral("/var/lib/skerrow/profile.json"), { QStringLiteral("root"), 0600u } },
        { QStringLiteral("/var/lib/skerrow/owner"), { QStringLiteral("root"), 0644u } },
    };
    EXPECT_EQ(tree(), expected);

    // The installed scripts are byte-for-byte copies of the resources.
    for (const QString& name : { QStringLiteral("tunneld.sh"), QStringLiteral("client-config.jq") }) {
        EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/bin/") + name),
            TestFiles::read(TunneldProcess::resource(name)))
            << name.toStdString();
    }
    EXPECT_EQ(
        TestFiles::read(unitFile), TestFiles::read(TunneldProcess::resource(QStringLiteral("skerrow-helper.service"))));
    // server.json holds only the name, the server and the port taken from the profile.
    EXPECT_EQ(QJsonDocument::fromJson(TestFiles::read(helperDir + QStringLiteral("/server.json"))).object(),
        (QJsonObject { { QStringLiteral("name"), QStringLiteral("Tokyo") },
            { QStringLiteral("server"), QStringLiteral("203.0.113.7") }, { QStringLiteral("port"), 443 } }));
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/profile.json")), SampleProfile::json());
    // A fresh install starts with the tunnel off and records the user named on the command line.
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/state/desired")), "off\n");
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/owner")), "nobody\n");
    // The fake logs one line per call, so this checks both the commands and their order.
    EXPECT_EQ(TestFiles::read(systemctlLog),
        "daemon-reload\nenable skerrow-helper.service\nrestart skerrow-helper.service\n");
    // The application's temporary file is left for the application to move or delete.
    EXPECT_TRUE(QFileInfo::exists(profileFile));
}

// The service runs the installed copy under the helper folder, and systemd restarts it whenever it
// ends.
TEST_F(HelperInstall, TheServiceRunsOnlyTheRootOwnedCopy)
{
    const QString unit
        = QString::fromUtf8(TestFiles::read(TunneldProcess::resource(QStringLiteral("skerrow-helper.service"))));
    EXPECT_TRUE(unit.contains(QLatin1String("\nExecStart=/bin/bash /var/lib/skerrow/bin/tunneld.sh\n")));
    EXPECT_TRUE(unit.contains(QLatin1String("\nRestart=always\n")));
}

// The desired file before a reinstall (none when before is empty) and what the reinstall must
// leave.
struct DesiredKept
{
    const char* name;
    std::optional<QByteArray> before;
    QByteArray after;
};

void PrintTo(const DesiredKept& c, std::ostream* os)
{
    *os << c.name;
}

class HelperReinstall : public HelperInstall, public ::testing::WithParamInterface<DesiredKept>
{
};

// Install, put the case's desired file in place, then reinstall over it.
TEST_P(HelperReinstall, KeepsOnlyAValidDesiredWord)
{
    ASSERT_EQ(install().code, 0);
    const QString desired = helperDir + QStringLiteral("/state/desired");
    QFile::remove(desired);
    if (GetParam().before) {
        ASSERT_TRUE(TestFiles::write(desired, *GetParam().before));
    }
    const ProcessResult result = install();
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    EXPECT_EQ(TestFiles::read(desired), GetParam().after);
    // Whatever was there, the result is a regular file, not a link.
    EXPECT_EQ(fileMode(desired).link, false);
}

// A valid word is kept; shell text or a missing file becomes "off".
INSTANTIATE_TEST_SUITE_P(Words, HelperReinstall,
    ::testing::Values(DesiredKept { "global", QByteArray("global\n"), "global\n" },
        DesiredKept { "smart", QByteArray("smart\n"), "smart\n" },
        DesiredKept { "garbage", QByteArray("rm -rf /\n"), "off\n" }, DesiredKept { "missing", std::nullopt, "off\n" }),
    [](const auto& info) { return std::string(info.param.name); });

// A link planted as the desired file is replaced by a regular file reading "off".
TEST_F(HelperInstall, ReplacesALinkPlantedAsTheDesiredFile)
{
    ASSERT_EQ(install().code, 0);
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(TestFiles::write(outside, "global\n"));
    const QString desired = helperDir + QStringLiteral("/state/desired");
    QFile::remove(desired);
    ASSERT_TRUE(QFile::link(outside, desired));
    ASSERT_EQ(install().code, 0);
    EXPECT_FALSE(fileMode(desired).link);
    EXPECT_EQ(TestFiles::read(desired), "off\n");
    // The target is untouched: it still holds "global" and is still root's, as the test wrote it.
    EXPECT_EQ(TestFiles::read(outside), "global\n");
    EXPECT_EQ(fileMode(outside).owner, QStringLiteral("root"));
}

TEST_F(HelperInstall, ReadsTheStateFolderWithTheUsersRightsOnly)
{
    ASSERT_EQ(install().code, 0);
    // A file the user may not read, planted in the user's folder as a hard link: root would
    // read a valid word through it and keep it; the user's rights see nothing.
    const QString secret = dir.filePath(QStringLiteral("root-only"));
    ASSERT_TRUE(TestFiles::write(secret, "global\n"));
    // Only root may read this file.
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
    const QString desired = helperDir + QStringLiteral("/state/desired");
    QFile::remove(desired);
    // A hard link puts the root-only file inside the user's state folder under the desired name.
    ASSERT_TRUE(::link(QFile::encodeName(secret).constData(), QFile::encodeName(desired).constData()) == 0);

    const ProcessResult result = install();
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    // The user's rights cannot read it, so the reinstall writes "off" to a new file of the user's.
    EXPECT_EQ(TestFiles::read(desired), "off\n");
    EXPECT_EQ(fileMode(desired), (FileMode { user, 0644u }));
    // The hard-linked file keeps its content, owner and mode, so it was replaced, not written
    // through.
    EXPECT_EQ(TestFiles::read(secret), "global\n");
    EXPECT_EQ(fileMode(secret), (FileMode { QStringLiteral("root"), 0600u }));
}

TEST_F(HelperInstall, RefusesAProfileTheUserCannotRead)
{
    // The path comes from the user: a file only root may read must not get through.
    ASSERT_TRUE(TestFiles::write(profileFile, SampleProfile::json()));
    ASSERT_EQ(::chmod(QFile::encodeName(profileFile).constData(), 0600), 0);
    // usersFile false keeps the file root's with mode 0600.
    const ProcessResult result = installFile(profileFile, TunneldProcess::resource(QString()), false);
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.output.contains(QLatin1String("The server profile couldn't be read.")))
        << result.output.toStdString();
    // Nothing is installed when the profile can't be read.
    EXPECT_TRUE(tree().isEmpty());
}

TEST_F(HelperInstall, ShellTextInTheProfileStaysData)
{
    const QString marker = dir.filePath(QStringLiteral("pwned"));
    QJsonObject profile = SampleProfile::object();
    // The name mixes command substitution, backticks, quotes, a semicolon and a comment, each of
    // which would create the marker file if run.
    const QString name = QStringLiteral("$(touch %1)`touch %1`'\"; touch %1 #").arg(marker);
    profile.insert(QStringLiteral("name"), name);
    const ProcessResult result = install(SampleProfile::json(profile));
    // The install succeeds, the marker never appears, and the name reaches server.json unchanged.
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(QJsonDocument::fromJson(TestFiles::read(helperDir + QStringLiteral("/server.json")))
                  .object()
                  .value(QStringLiteral("name"))
                  .toString(),
        name);
}

// One refused install: a test name, a preparation run on the fixture, and text the script's output
// must contain.
struct Refused
{
    const char* name;
    // The preparations take a HelperInstall& and cast it to HelperInstallRefuses, which is what
    // the test object is.
    std::function<void(HelperInstall&)> prepare; // may change the profile file, the user, ...
    const char* message;
};

void PrintTo(const Refused& c, std::ostream* os)
{
    *os << c.name;
}

class HelperInstallRefuses : public HelperInstall, public ::testing::WithParamInterface<Refused>
{
public:
    // Helpers the preparation lambdas reach through that cast.
    void setProfile(const QByteArray& bytes) { ASSERT_TRUE(TestFiles::write(profileFile, bytes)); }
    void setUser(const QString& name) { user = name; }
    void linkProfileTo(const QString& target)
    {
        QFile::remove(profileFile);
        QFile::link(target, profileFile);
    }
};

// The sample profile is written first, then the case changes it, the user or the path.
TEST_P(HelperInstallRefuses, AndLeavesNothingBehind)
{
    ASSERT_TRUE(TestFiles::write(profileFile, SampleProfile::json()));
    GetParam().prepare(*this);
    // installFile hands the profile to the user only if it is still a regular file at the
    // fixture's path.
    const ProcessResult result = installFile(profileFile);
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.output.contains(QLatin1String(GetParam().message))) << result.output.toStdString();
    // A refusal creates nothing under the root and never calls systemctl, so the log file doesn't
    // exist.
    EXPECT_TRUE(tree().isEmpty()) << tree().keys().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(systemctlLog));
}

// One case per check of the profile, its path and the user name.
INSTANTIATE_TEST_SUITE_P(Cases, HelperInstallRefuses,
    ::testing::Values(
        Refused { "notJSON", [](HelperInstall& t) { static_cast<HelperInstallRefuses&>(t).setProfile("not json"); },
            "The server profile isn't valid." },
        Refused { "badPort",
            [](HelperInstall& t) {
                QJsonObject p = SampleProfile::object();
                // A port given as text with shell in it fails the port check.
                p.insert(QStringLiteral("port"), QStringLiteral("443; reboot"));
                static_cast<HelperInstallRefuses&>(t).setProfile(SampleProfile::json(p));
            },
            "The server profile has no valid port." },
        Refused { "profileIsALink",
            [](HelperInstall& t) {
                auto& self = static_cast<HelperInstallRefuses&>(t);
                const QString target = self.dir.filePath(QStringLiteral("elsewhere.json"));
                ASSERT_TRUE(TestFiles::write(target, SampleProfile::json()));
                self.linkProfileTo(target);
            },
            "The server profile couldn't be read." },
        Refused { "profileIsADevice",
            [](HelperInstall& t) { static_cast<HelperInstallRefuses&>(t).profileFile = QStringLiteral("/dev/zero"); },
            "The server profile couldn't be read." },
        Refused { "profileIsMissing",
            [](HelperInstall& t) { QFile::remove(static_cast<HelperInstallRefuses&>(t).profileFile); },
            "The server profile couldn't be read." },
        Refused { "profileTooLarge",
            [](HelperInstall& t) {
                QJsonObject p = SampleProfile::object();
                // 300 000 characters of padding push the profile over the script's size limit.
                p.insert(QStringLiteral("padding"), QString(300000, QLatin1Char('x')));
                static_cast<HelperInstallRefuses&>(t).setProfile(SampleProfile::json(p));
            },
            "The server profile is too large." },
        Refused { "userNameWithShell",
            [](HelperInstall& t) { static_cast<HelperInstallRefuses&>(t).setUser(QStringLiteral("nobody;id")); },
            "The user name isn't valid." },
        Refused { "unknownUser",
            [](HelperInstall& t) { static_cast<HelperInstallRefuses&>(t).setUser(QStringLiteral("nosuchuser42")); },
            "There is no user named nosuchuser42." },
        // A login name of a directory service passes the name check and is looked up.
        Refused { "unknownUserWithDotAndCapitals",
            [](HelperInstall& t) { static_cast<HelperInstallRefuses&>(t).setUser(QStringLiteral("Jane.Doe42")); },
            "There is no user named Jane.Doe42." }),
    [](const auto& info) { return std::string(info.param.name); });

// A resources folder of copies in which tunneld.sh is a link to /etc/passwd.
TEST_F(HelperInstall, RefusesResourcesThatAreLinks)
{
    const QString resources = dir.filePath(QStringLiteral("resources"));
    QDir().mkpath(resources);
    for (const QString& name : { QStringLiteral("tunneld.sh"), QStringLiteral("client-config.jq"),
             QStringLiteral("skerrow-helper.service") }) {
        // Copies of the three files the install needs.
        QFile::copy(TunneldProcess::resource(name), resources + QLatin1Char('/') + name);
    }
    QFile::remove(resources + QStringLiteral("/tunneld.sh"));
    QFile::link(QStringLiteral("/etc/passwd"), resources + QStringLiteral("/tunneld.sh"));
    ASSERT_TRUE(TestFiles::write(profileFile, SampleProfile::json()));
    // The link makes the install refuse with the missing-files message and create nothing.
    const ProcessResult result = installFile(profileFile, resources);
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(result.output.contains(QLatin1String("The app's files are missing."))) << result.output.toStdString();
    EXPECT_TRUE(tree().isEmpty());
}

// Uninstall removes the helper folder and the unit without following a link planted in the state
// folder.
TEST_F(HelperInstall, UninstallRemovesEverythingAndFollowsNoLink)
{
    ASSERT_EQ(install().code, 0);
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(TestFiles::write(outside + QStringLiteral("/precious"), "keep"));
    // The link points to a folder outside that holds a file that must survive.
    ASSERT_TRUE(QFile::link(outside, helperDir + QStringLiteral("/state/evil")));
    // Cleared so the log holds only the uninstall's calls.
    QFile::remove(systemctlLog);

    const ProcessResult result = uninstall();
    ASSERT_EQ(result.code, 0) << result.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(helperDir));
    EXPECT_FALSE(QFileInfo::exists(unitFile));
    EXPECT_EQ(TestFiles::read(outside + QStringLiteral("/precious")), "keep");
    // The service is disabled and stopped before systemd reloads its units.
    EXPECT_EQ(TestFiles::read(systemctlLog), "disable --now skerrow-helper.service\ndaemon-reload\n");

    // Nothing installed: still a success, and no service is touched.
    QFile::remove(systemctlLog);
    // A second uninstall finds nothing and still exits 0.
    EXPECT_EQ(uninstall().code, 0);
    EXPECT_FALSE(QFileInfo::exists(systemctlLog));
}

} // namespace
