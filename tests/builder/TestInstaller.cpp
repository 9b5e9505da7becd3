// The server installer run for real under a temporary root folder, with stand-ins on PATH for
// its outside steps (the download, systemd, the firewall, the socket and route tables) and a
// sing-box archive of the release's shape. Each stand-in records how it was called and what the
// progress file said at that moment.
#include "builder/BuildJob.h"
#include "builder/InstallProgress.h"
#include "builder/ServerRelease.h"
#include "platform/BuildInfo.h"
#include "platform/Resources.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Path of the unfilled script as shipped in the resources; InstallerRun fills a copy of it before
// running.
QString installer()
{
    return Resources::path(QStringLiteral("install.sh"));
}

struct ProcessResult
{
    // Stays -1 when the process did not start, timed out or crashed, so a check expecting 0 fails
    // in each of these cases.
    int code = -1;
    QByteArray output;
};

// Starts the program and waits up to ten seconds for it to start, then writes input to stdin and
// waits up to two minutes for it to finish. Stdout and stderr are merged into output. On either
// timeout it returns the default result, code -1 and empty output; a hung process is killed first.
ProcessResult run(const QString& program, const QStringList& arguments, const QByteArray& input = {},
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        return {};
    }
    process.write(input);
    // Closing stdin lets programs that read it, such as openssl here, reach end of input instead
    // of waiting until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A crash reports -1 whatever exit code Qt holds, so it can never pass as success.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll() };
}

// The value of `name=...` at the start of a line of the installer.
QString pinned(const QString& script, const QString& name)
{
    // Matches a whole line `name=value` where value has no whitespace. For name `singbox_version`
    // and the line `singbox_version=X` it captures X. With no such line, it returns an empty
    // string.
    const QRegularExpression line(QStringLiteral("^%1=(\\S+)$").arg(name), QRegularExpression::MultilineOption);
    return line.match(script).captured(1);
}

bool writeExecutable(const QString& path, const QByteArray& text)
{
    // The permissions step runs only if the write succeeded, and it leaves the file readable,
    // writable and executable by its owner alone.
    return TestFiles::write(path, text)
        && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Prints how a stand-in was called, and the progress line at that moment, to the call record.
const QByteArray recordCall = R"sh(printf '%s %s | %s\n' "$(basename "$0")" "$*" )sh"
                              R"sh("$(cat "$SKERROW_ROOT/etc/tunnel/progress" 2>/dev/null)" >>"$STUB_CALLS")sh"
                              "\n";

// How a run's stand-ins behave.
struct Stubs
{
    // curl prints a 404 message to stderr and exits 22 instead of copying the archive.
    bool downloadFails = false;
    // ip reports an unreachable network and exits 2, so no public address can be read.
    bool noRoute = false;
    // The program's check subcommand fails whatever file it is given; start passes this on through
    // STUB_CHECK_FAILS.
    bool configRejected = false;
    // ufw exits 1 after recording its call.
    bool firewallRefuses = false;
    // ss prints nothing, so no listener on port 443 is ever reported.
    bool neverListens = false;
    // The script is given another archive's digest instead of this one's.
    bool wrongDigest = false;
    // The script is given no release at all, as a build that names none would give it.
    bool noRelease = false;
};

// Everything one installer run needs, kept in its own temporary folder: the archive, the stub
// scripts, the filled script copy, the root tree and the record files. start may be called again
// on the same object. The root is then reused, so a second run finds the first run's files.
class InstallerRun
{
public:
    // The order matters: the archive must exist before its SHA-256 is taken, and the stubs must
    // exist before start. If both wrongDigest and noRelease are set, noRelease wins because it
    // replaces the whole release. An ASSERT failing inside makeArchive or makeStubs returns only
    // from that helper, so construction continues.
    explicit InstallerRun(const Stubs& stubs = {})
    {
        const QString script = QString::fromUtf8(TestFiles::read(installer()));
        // Set before makeArchive, which uses it for the archive's folder name and the program's
        // version answer.
        version = QStringLiteral("1.11.0");
        makeArchive();
        makeStubs(stubs);
        m_configRejected = stubs.configRejected;
        ServerRelease release { version,
            QString::fromLatin1(
                QCryptographicHash::hash(TestFiles::read(archive()), QCryptographicHash::Sha256).toHex()) };
        if (stubs.wrongDigest) {
            release.singBoxSHA256
                = QString::fromLatin1(QCryptographicHash::hash("another archive", QCryptographicHash::Sha256).toHex());
        }
        if (stubs.noRelease) {
            release = ServerRelease();
        }
        // Filled in as the builder fills it in for a new server.
        const QString copy = release.fillIn(script);
        // The filled copy sits beside, not inside, the root, so the script never sees itself among
        // the files it installs.
        scriptCopy = m_dir.filePath(QStringLiteral("install.sh"));
        EXPECT_TRUE(TestFiles::write(scriptCopy, copy.toUtf8()));
    }

    // Runs the filled copy with bash, with empty stdin. The stub folder is first on PATH, and
    // SKERROW_ROOT points the script at the temporary root. The STUB_* variables tell the stubs
    // where to record calls, which archive to hand out and where to note served UUIDs. The root
    // folder is created but never cleared, so repeated runs build on earlier ones.
    ProcessResult start(const QString& serverName)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The standard folders after the stub folder still supply the tools the stubs themselves
        // call, such as jq, cp, cat and basename.
        env.insert(QStringLiteral("PATH"), stubDir() + QStringLiteral(":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"));
        env.insert(QStringLiteral("SKERROW_ROOT"), root());
        env.insert(QStringLiteral("STUB_CALLS"), calls());
        env.insert(QStringLiteral("STUB_ARCHIVE"), archive());
        env.insert(QStringLiteral("STUB_SERVED"), served());
        env.insert(QStringLiteral("SERVER_NAME"), serverName);
        if (m_configRejected) {
            // Set only when wanted: the program stub rejects its configuration whenever this
            // variable is non-empty.
            env.insert(QStringLiteral("STUB_CHECK_FAILS"), QStringLiteral("1"));
        }
        QDir().mkpath(root());
        return run(QStringLiteral("bash"), { scriptCopy }, {}, env);
    }

    [[nodiscard]] QString root() const { return m_dir.filePath(QStringLiteral("root")); }
    // Plain concatenation, so path must begin with a slash: "/etc/tunnel/progress" becomes
    // <temp>/root/etc/tunnel/progress.
    [[nodiscard]] QString inRoot(const QString& path) const { return root() + path; }
    [[nodiscard]] QString archive() const { return m_dir.filePath(QStringLiteral("release.tar.gz")); }
    [[nodiscard]] QString calls() const { return m_dir.filePath(QStringLiteral("calls")); }
    [[nodiscard]] QString stubDir() const { return m_dir.filePath(QStringLiteral("stubs")); }
    // The UUID each restart of the service put into service, one a line.
    [[nodiscard]] QString served() const { return m_dir.filePath(QStringLiteral("served")); }
    // Raw file text including the trailing newline, which is why callers compare against "done\n".
    [[nodiscard]] QString progress() const
    {
        return QString::fromUtf8(TestFiles::read(inRoot(QStringLiteral("/etc/tunnel/progress"))));
    }
    // One entry per recorded stub call, in call order, each shaped "program args | progress line"
    // by recordCall.
    [[nodiscard]] QStringList callLines() const
    {
        return QString::fromUtf8(TestFiles::read(calls())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Text that isn't a JSON object gives an empty object, so member checks fail by value instead
    // of crashing.
    [[nodiscard]] QJsonObject jsonFile(const QString& path) const
    {
        return QJsonDocument::fromJson(TestFiles::read(inRoot(path))).object();
    }

    // Also appears in the expected download URL, so the URL check follows any change here.
    QString version;
    QString scriptCopy;

private:
    // The release's layout: one folder named after the version holding the program. The
    // stand-in program answers "version" and checks "check -c <file>" as JSON.
    void makeArchive()
    {
        const QString folder = QStringLiteral("sing-box-%1-linux-amd64").arg(version);
        const QString stage = m_dir.filePath(QStringLiteral("stage"));
        ASSERT_TRUE(writeExecutable(stage + QLatin1Char('/') + folder + QStringLiteral("/sing-box"),
            "#!/bin/bash\n" + recordCall
                + "case $1 in\n"
                  "version) echo \"sing-box version "
                + version.toUtf8()
                + "\" ;;\n"
                  "check) [[ -z ${STUB_CHECK_FAILS:-} ]] && jq -e . \"$3\" >/dev/null ;;\n"
                  "*) exit 2 ;;\n"
                  "esac\n"));
        // With -C stage and only the folder named, the archive's single top entry is the versioned
        // folder, matching the release layout.
        const ProcessResult tar
            = run(QStringLiteral("tar"), { QStringLiteral("-czf"), archive(), QStringLiteral("-C"), stage, folder });
        // Tar's output is shown on failure; this returns only from makeArchive.
        ASSERT_EQ(tar.code, 0) << tar.output.toStdString();
    }

    void makeStubs(const Stubs& stubs)
    {
        const QString dir = stubDir();
        // Only curl, systemctl, ufw and the program itself start with recordCall. Calls to ss, ip,
        // sleep and uname never appear in the call record.
        const QByteArray head = "#!/bin/bash\n" + recordCall;
        // The working curl scans its arguments for --output and copies the prepared archive there,
        // whatever URL was asked for.
        ASSERT_TRUE(writeExecutable(dir + QStringLiteral("/curl"),
            head
                + (stubs.downloadFails
                        ? QByteArray("echo 'curl: (22) The requested URL returned error: 404' >&2\nexit 22\n")
                        : QByteArray("while (($#)); do [[ $1 == --output ]] && out=$2; shift; done\n"
                                     "cp -- \"$STUB_ARCHIVE\" \"$out\"\n"))));
        // A restart serves what the configuration then holds: its user's UUID is noted.
        ASSERT_TRUE(writeExecutable(dir + QStringLiteral("/systemctl"),
            head
                + "if [[ $1 == restart ]]; then\n"
                  "    jq -r '.inbounds[0].users[0].uuid' \"$SKERROW_ROOT/etc/sing-box/config.json\" "
                  ">>\"$STUB_SERVED\"\n"
                  "fi\n"));
        // Records the call, then exits 0, or exits 1 when firewallRefuses is set.
        ASSERT_TRUE(writeExecutable(dir + QStringLiteral("/ufw"), head + (stubs.firewallRefuses ? "exit 1\n" : "")));
        // One line showing a listener on *:443, which the script waits for after starting the
        // service.
        ASSERT_TRUE(writeExecutable(dir + QStringLiteral("/ss"),
            stubs.neverListens ? QByteArray("#!/bin/bash\n")
                               : QByteArray("#!/bin/bash\necho 'LISTEN 0 4096 *:443 *:*'\n")));
        // The src field of the success line is the address the main check expects as the profile's
        // server.
        ASSERT_TRUE(writeExecutable(dir + QStringLiteral("/ip"),
            stubs.noRoute
                ? QByteArray("#!/bin/bash\necho 'RTNETLINK answers: Network is unreachable' >&2\nexit 2\n")
                : QByteArray("#!/bin/bash\n"
                             "echo '1.1.1.1 via 198.51.100.1 dev enp1s0 src 198.51.100.23 uid 0 \\    cache'\n")));
        // Waiting for sing-box to listen must not cost the test half a minute.
        ASSERT_TRUE(writeExecutable(dir + QStringLiteral("/sleep"), "#!/bin/bash\n"));
        // Reports x86_64, matching the amd64 archive the download stub hands out.
        ASSERT_TRUE(writeExecutable(dir + QStringLiteral("/uname"), "#!/bin/bash\necho x86_64\n"));
    }

    // Removed with everything in it when the run object is destroyed.
    QTemporaryDir m_dir;
    // Kept because start needs it long after the Stubs passed to the constructor are gone.
    bool m_configRejected = false;
};

// Every step line the log announced, in order, as the pipeline reads it.
QList<InstallProgress> announcedSteps(const QByteArray& log)
{
    QList<InstallProgress> steps;
    // Only lines beginning "install: step " in the merged output count; any other output is
    // ignored.
    const QRegularExpression line(QStringLiteral("^install: step (.*)$"), QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromUtf8(log));
    while (it.hasNext()) {
        QString text = it.next().captured(1);
        // The log writes "N/M: label"; the progress file holds "N/M label".
        text.replace(QRegularExpression(QStringLiteral("^(\\d+/\\d+):")), QStringLiteral("\\1"));
        // An unreadable line still appends parse's default value, so the per-step kind checks
        // catch it instead of it silently vanishing.
        steps.append(InstallProgress::parse(text));
    }
    return steps;
}

// Every secret the server holds: what the profile hands to clients and the server's own keys.
QStringList secretsOf(const InstallerRun& run)
{
    QStringList secrets;
    const QJsonObject profile = run.jsonFile(QStringLiteral("/etc/tunnel/profile.json"));
    const QJsonObject config = run.jsonFile(QStringLiteral("/etc/sing-box/config.json"));
    const QJsonArray inbounds = config.value(QStringLiteral("inbounds")).toArray();
    // Each inbound adds its users' uuid and password, its Reality private key and short ids, and
    // its obfs password. A member an inbound lacks adds an empty string.
    for (const auto& inbound : inbounds) {
        const QJsonObject in = inbound.toObject();
        for (const auto& user : in.value(QStringLiteral("users")).toArray()) {
            secrets << user.toObject().value(QStringLiteral("uuid")).toString()
                    << user.toObject().value(QStringLiteral("password")).toString();
        }
        const QJsonObject reality
            = in.value(QStringLiteral("tls")).toObject().value(QStringLiteral("reality")).toObject();
        secrets << reality.value(QStringLiteral("private_key")).toString();
        for (const auto& id : reality.value(QStringLiteral("short_id")).toArray()) {
            secrets << id.toString();
        }
        secrets << in.value(QStringLiteral("obfs")).toObject().value(QStringLiteral("password")).toString();
    }
    // These repeat values already taken from the server configuration; the duplicates do no harm
    // to contains checks.
    const QJsonObject hysteria = profile.value(QStringLiteral("hysteria2")).toObject();
    secrets << hysteria.value(QStringLiteral("password")).toString()
            << hysteria.value(QStringLiteral("obfs_password")).toString()
            << profile.value(QStringLiteral("reality")).toObject().value(QStringLiteral("uuid")).toString();
    // The certificate's private key, line by line (its base64 body spans several lines).
    const QString key = QString::fromUtf8(TestFiles::read(run.inRoot(QStringLiteral("/etc/sing-box/key.pem"))));
    for (const QString& line : key.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Skips the BEGIN and END armour lines, which every key file shares and so would wrongly
        // match between servers.
        if (!line.startsWith(QLatin1String("-----"))) {
            secrets << line;
        }
    }
    // Drops the empty strings that absent members produced; otherwise two runs lacking the same
    // member would share "" and fail the distinctness checks.
    secrets.removeAll(QString());
    return secrets;
}

QSet<QString> keysOf(const QJsonObject& object)
{
    const QStringList keys = object.keys();
    // As a set, equality ignores order and fails on both an extra member and a missing one.
    return QSet<QString>(keys.begin(), keys.end());
}

// The Reality public key that belongs to a private key, both as raw 32 bytes in unpadded
// base64url, worked out by OpenSSL apart from the installer.
QString realityPublicKey(const QString& privateKey)
{
    const QByteArray raw = QByteArray::fromBase64(privateKey.toLatin1(), QByteArray::Base64UrlEncoding);
    if (raw.size() != 32) {
        return {};
    }
    // PKCS#8 wrapping of an X25519 private key.
    const QByteArray der = QByteArray::fromHex("302e020100300506032b656e04220420") + raw;
    // openssl pkey reads the DER private key from stdin and writes the public key as DER, whose
    // last 32 bytes are the raw key.
    const ProcessResult pub = run(QStringLiteral("openssl"),
        { QStringLiteral("pkey"), QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-pubout"),
            QStringLiteral("-outform"), QStringLiteral("DER") },
        der);
    if (pub.code != 0 || pub.output.size() < 32) {
        return {};
    }
    // For example, 32 bytes are 256 bits, and 256 / 6 rounds up to 43 base64url characters, the
    // length the profile pattern requires.
    return QString::fromLatin1(
        pub.output.right(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// Checks the unfilled shipped script. It must carry the executable bit, bash -n must parse it
// without running anything, and shellcheck -x must report nothing. Both tools must be on PATH, or
// run gives -1.
TEST(Installer, ParsesAndPassesShellcheck)
{
    ASSERT_TRUE(QFileInfo(installer()).isExecutable());
    const ProcessResult syntax = run(QStringLiteral("bash"), { QStringLiteral("-n"), installer() });
    EXPECT_EQ(syntax.code, 0) << syntax.output.toStdString();
    const ProcessResult check = run(QStringLiteral("shellcheck"), { QStringLiteral("-x"), installer() });
    EXPECT_EQ(check.code, 0) << check.output.toStdString();
}

TEST(Installer, TakesTheReleaseItDownloadsFromTheApplication)
{
    const QString script = QString::fromUtf8(TestFiles::read(installer()));
    // Each pinned line must hold its placeholder constant, and each constant must occur once, so
    // one replacement sets exactly that line.
    EXPECT_EQ(pinned(script, QStringLiteral("singbox_version")), ServerRelease::versionPlaceholder);
    EXPECT_EQ(pinned(script, QStringLiteral("singbox_sha256")), ServerRelease::digestPlaceholder);
    EXPECT_EQ(script.count(ServerRelease::versionPlaceholder), 1);
    EXPECT_EQ(script.count(ServerRelease::digestPlaceholder), 1);
    // The bundled identity names a checked release, so a server it builds can install.
    const ServerRelease bundled = ServerRelease::of(BuildInfo::bundled());
    EXPECT_TRUE(bundled.isComplete()) << bundled.singBoxVersion.toStdString() << " "
                                      << bundled.singBoxSHA256.toStdString();
    const QString filled = bundled.installer(script);
    EXPECT_EQ(pinned(filled, QStringLiteral("singbox_version")), bundled.singBoxVersion);
    EXPECT_EQ(pinned(filled, QStringLiteral("singbox_sha256")), bundled.singBoxSHA256);
    // An installer that would refuse to install is no installer.
    const ServerRelease withoutDigest { bundled.singBoxVersion, QString() };
    const ServerRelease withoutVersion { QString(), bundled.singBoxSHA256 };
    // A missing version, a missing digest or an empty script each give an empty string instead of
    // a script that would fail on the server.
    EXPECT_TRUE(withoutDigest.installer(script).isEmpty());
    EXPECT_TRUE(withoutVersion.installer(script).isEmpty());
    EXPECT_TRUE(bundled.installer(QString()).isEmpty());
}

TEST(Installer, SetsUpTheServerStepByStepAndLeavesTheProfile)
{
    InstallerRun install;
    // An apostrophe, double quotes and a backslash check that the script's quoting carries the
    // name into the JSON profile unchanged.
    const QString serverName = QStringLiteral("O'Hara \"HQ\" \\ Tokyo");
    const ProcessResult result = install.start(serverName);
    ASSERT_EQ(result.code, 0) << result.output.toStdString();

    // Steps 1 to M in order, M being the count the progress bar is divided by, then "done".
    const QList<InstallProgress> steps = announcedSteps(result.output);
    // If the script gains or loses a step, BuildJob::installSteps must change with it, or this
    // assertion fails.
    ASSERT_EQ(steps.size(), BuildJob::installSteps) << result.output.toStdString();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].kind, InstallProgress::Kind::step);
        // Numbered from 1 with no gap or repeat.
        EXPECT_EQ(steps[i].step, i + 1);
        EXPECT_TRUE(steps[i].label.has_value() && !steps[i].label->isEmpty());
    }
    EXPECT_EQ(install.progress(), QStringLiteral("done\n"));
    EXPECT_EQ(InstallProgress::parse(install.progress()).kind, InstallProgress::Kind::done);

    // The progress file said which step was running when each outside step happened.
    const QStringList calls = install.callLines();
    // Matching on the program name plus a space keeps "sing-box ..." lines apart from calls to
    // other programs.
    const auto callsOf = [&](const QString& program) {
        QStringList found;
        for (const QString& line : calls) {
            if (line.startsWith(program + QLatin1Char(' '))) {
                found << line;
            }
        }
        return found;
    };
    const QStringList downloads = callsOf(QStringLiteral("curl"));
    ASSERT_EQ(downloads.size(), 1);
    // The "| 2/6 " tail proves the progress file said step 2 while the download ran.
    EXPECT_TRUE(downloads[0].contains(QStringLiteral(
        "-- https://github.com/SagerNet/sing-box/releases/download/v%1/sing-box-%1-linux-amd64.tar.gz | 2/6 ")
                                          .arg(install.version)))
        << downloads[0].toStdString();
    // --proto =https allows the https protocol alone.
    EXPECT_TRUE(downloads[0].contains(QStringLiteral("--proto =https")));
    // The whole download, retries included, ends well inside the 600 s the application waits
    // for a new step: no retry starts after the retry window, and no attempt outlasts its limit.
    const auto option = [&](const char* name) {
        const QRegularExpression form(QStringLiteral(" %1 (\\d+) ").arg(QLatin1String(name)));
        const auto match = form.match(downloads[0]);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    const int perAttempt = option("--max-time");
    const int retryWindow = option("--retry-max-time");
    const int retryDelay = option("--retry-delay");
    ASSERT_GT(perAttempt, 0) << downloads[0].toStdString();
    ASSERT_GT(retryWindow, 0) << downloads[0].toStdString();
    ASSERT_GE(retryDelay, 0) << downloads[0].toStdString();
    // The last retry may start near the end of the window, wait its delay and then run its full
    // limit. For example, 300 + 5 + 120 = 425 stays within 480.
    EXPECT_LE(retryWindow + retryDelay + perAttempt, 480);
    // Exactly two firewall calls, tcp before udp, both while the file said step 5.
    EXPECT_EQ(callsOf(QStringLiteral("ufw")),
        (QStringList { QStringLiteral("ufw allow 443/tcp | 5/6 Opening the firewall"),
            QStringLiteral("ufw allow 443/udp | 5/6 Opening the firewall") }));
    // Reload, enable and restart in that order, each once, all during step 6.
    EXPECT_EQ(callsOf(QStringLiteral("systemctl")),
        (QStringList { QStringLiteral("systemctl daemon-reload | 6/6 Starting the VPN server"),
            QStringLiteral("systemctl enable sing-box.service | 6/6 Starting the VPN server"),
            QStringLiteral("systemctl restart sing-box.service | 6/6 Starting the VPN server") }));

    // The profile: exactly the members the application reads, of the right types and forms.
    const QJsonObject profile = install.jsonFile(QStringLiteral("/etc/tunnel/profile.json"));
    // Exactly these members; an extra or missing one fails.
    EXPECT_EQ(keysOf(profile),
        (QSet<QString> { QStringLiteral("version"), QStringLiteral("name"), QStringLiteral("server"),
            QStringLiteral("port"), QStringLiteral("reality"), QStringLiteral("hysteria2") }));
    // A JSON number equal to 1; a string "1" fails isDouble.
    EXPECT_TRUE(profile.value(QStringLiteral("version")).isDouble());
    EXPECT_EQ(profile.value(QStringLiteral("version")).toDouble(), 1.0);
    EXPECT_EQ(profile.value(QStringLiteral("name")).toString(), serverName);
    EXPECT_EQ(profile.value(QStringLiteral("server")).toString(), QStringLiteral("198.51.100.23"));
    EXPECT_EQ(profile.value(QStringLiteral("port")).toInt(), 443);
    const QJsonObject reality = profile.value(QStringLiteral("reality")).toObject();
    EXPECT_EQ(keysOf(reality),
        (QSet<QString> { QStringLiteral("uuid"), QStringLiteral("server_name"), QStringLiteral("public_key"),
            QStringLiteral("short_id") }));
    // A missing member reads as an empty string, and every pattern used below rejects the empty
    // string.
    const auto matches = [](const QJsonObject& object, const char* member, const char* pattern) {
        const QString value = object.value(QLatin1String(member)).toString();
        return QRegularExpression(QLatin1String(pattern)).match(value).hasMatch();
    };
    // Lowercase UUID in 8-4-4-4-12 form.
    EXPECT_TRUE(matches(reality, "uuid", "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_TRUE(matches(reality, "server_name", "^[a-z0-9.-]+$"));
    EXPECT_TRUE(matches(reality, "public_key", "^[A-Za-z0-9_-]{43}$"));
    // 16 lowercase hex digits.
    EXPECT_TRUE(matches(reality, "short_id", "^[0-9a-f]{16}$"));
    const QJsonObject hysteria = profile.value(QStringLiteral("hysteria2")).toObject();
    EXPECT_EQ(keysOf(hysteria),
        (QSet<QString> { QStringLiteral("password"), QStringLiteral("obfs_password"), QStringLiteral("server_name"),
            QStringLiteral("certificate") }));
    EXPECT_TRUE(matches(hysteria, "password", "^.{16,}$"));
    EXPECT_TRUE(matches(hysteria, "obfs_password", "^.{16,}$"));
    // The two passwords must differ, so one can't be learnt from the other.
    EXPECT_NE(hysteria.value(QStringLiteral("password")), hysteria.value(QStringLiteral("obfs_password")));
    EXPECT_TRUE(
        matches(hysteria, "certificate", "^-----BEGIN CERTIFICATE-----\n[A-Za-z0-9+/=\n]+-----END CERTIFICATE-----$"));

    // The helper's own check of a profile accepts it.
    const ProcessResult helperCheck = run(QStringLiteral("jq"),
        { QStringLiteral("--arg"), QStringLiteral("mode"), QStringLiteral("smart"), QStringLiteral("--arg"),
            QStringLiteral("secret"), QStringLiteral("s"), QStringLiteral("--arg"), QStringLiteral("api"),
            QStringLiteral("127.0.0.1:9097"), QStringLiteral("--arg"), QStringLiteral("cache"),
            QStringLiteral("/var/lib/skerrow/cache.db"), QStringLiteral("-f"),
            Resources::path(QStringLiteral("client-config.jq")),
            install.inRoot(QStringLiteral("/etc/tunnel/profile.json")) });
    EXPECT_EQ(helperCheck.code, 0) << helperCheck.output.toStdString();

    // The certificate is made for the name the profile gives.
    const ProcessResult names = run(QStringLiteral("openssl"),
        { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-ext"), QStringLiteral("subjectAltName") },
        hysteria.value(QStringLiteral("certificate")).toString().toUtf8());
    EXPECT_TRUE(names.output.contains("DNS:" + hysteria.value(QStringLiteral("server_name")).toString().toUtf8()))
        << names.output.toStdString();

    // The server runs with exactly what the profile hands to clients.
    const QJsonObject config = install.jsonFile(QStringLiteral("/etc/sing-box/config.json"));
    const QJsonArray inbounds = config.value(QStringLiteral("inbounds")).toArray();
    // Exactly two inbounds, vless first; the systemctl stub also reads the UUID from the first
    // inbound.
    ASSERT_EQ(inbounds.size(), 2);
    const QJsonObject vless = inbounds[0].toObject();
    const QJsonObject hy2 = inbounds[1].toObject();
    EXPECT_EQ(vless.value(QStringLiteral("type")).toString(), QStringLiteral("vless"));
    EXPECT_EQ(vless.value(QStringLiteral("listen_port")).toInt(), 443);
    const QJsonObject vlessUser = vless.value(QStringLiteral("users")).toArray().first().toObject();
    EXPECT_EQ(vlessUser.value(QStringLiteral("uuid")), reality.value(QStringLiteral("uuid")));
    EXPECT_EQ(vlessUser.value(QStringLiteral("flow")).toString(), QStringLiteral("xtls-rprx-vision"));
    const QJsonObject vlessTls = vless.value(QStringLiteral("tls")).toObject();
    EXPECT_EQ(vlessTls.value(QStringLiteral("server_name")), reality.value(QStringLiteral("server_name")));
    const QJsonObject serverReality = vlessTls.value(QStringLiteral("reality")).toObject();
    // The server accepts only the profile's short id.
    EXPECT_EQ(serverReality.value(QStringLiteral("short_id")).toArray(),
        QJsonArray { reality.value(QStringLiteral("short_id")) });
    // The key pair must match, derived independently of the installer.
    EXPECT_EQ(realityPublicKey(serverReality.value(QStringLiteral("private_key")).toString()),
        reality.value(QStringLiteral("public_key")).toString());
    EXPECT_EQ(hy2.value(QStringLiteral("type")).toString(), QStringLiteral("hysteria2"));
    EXPECT_EQ(hy2.value(QStringLiteral("listen_port")).toInt(), 443);
    EXPECT_EQ(hy2.value(QStringLiteral("users")).toArray().first().toObject().value(QStringLiteral("password")),
        hysteria.value(QStringLiteral("password")));
    const QJsonObject obfs = hy2.value(QStringLiteral("obfs")).toObject();
    EXPECT_EQ(obfs.value(QStringLiteral("type")).toString(), QStringLiteral("salamander"));
    EXPECT_EQ(obfs.value(QStringLiteral("password")), hysteria.value(QStringLiteral("obfs_password")));
    // certificate_path is a server path, so it is read under the temporary root.
    const QString certPath
        = hy2.value(QStringLiteral("tls")).toObject().value(QStringLiteral("certificate_path")).toString();
    // Trimmed on both sides so a trailing newline difference doesn't fail the comparison.
    EXPECT_EQ(TestFiles::read(install.inRoot(certPath)).trimmed(),
        hysteria.value(QStringLiteral("certificate")).toString().toUtf8().trimmed());

    // The service runs the installed program with that configuration.
    const QString unit
        = QString::fromUtf8(TestFiles::read(install.inRoot(QStringLiteral("/etc/systemd/system/sing-box.service"))));
    EXPECT_TRUE(unit.contains(QStringLiteral("ExecStart=/usr/local/bin/sing-box run -c /etc/sing-box/config.json")));
    EXPECT_TRUE(QFileInfo(install.inRoot(QStringLiteral("/usr/local/bin/sing-box"))).isExecutable());

    // No secret in the log; secrets readable by root alone; no half-written file left behind.
    for (const QString& secret : secretsOf(install)) {
        // Each secret is searched for in the merged stdout and stderr of the whole run.
        EXPECT_FALSE(result.output.contains(secret.toUtf8())) << "the log holds a secret: " << secret.toStdString();
    }
    EXPECT_FALSE(result.output.contains("PRIVATE KEY"));
    // 0600 is octal: owner read and write, nothing for group or others.
    for (const char* path : { "/etc/tunnel/profile.json", "/etc/sing-box/config.json", "/etc/sing-box/key.pem" }) {
        EXPECT_EQ(TestFiles::mode(install.inRoot(QLatin1String(path))), 0600u) << path;
    }
    // Hidden files are listed too, so a leftover temporary file fails the check. QDir sorts by
    // name, putting profile.json first.
    EXPECT_EQ(QDir(install.inRoot(QStringLiteral("/etc/tunnel"))).entryList(QDir::Files | QDir::Hidden),
        (QStringList { QStringLiteral("profile.json"), QStringLiteral("progress") }));
}

TEST(Installer, TwoServersGetKeysOfTheirOwn)
{
    InstallerRun first;
    InstallerRun second;
    // The same name for both, so any difference can't come from the name.
    ASSERT_EQ(first.start(QStringLiteral("Tokyo")).code, 0);
    ASSERT_EQ(second.start(QStringLiteral("Tokyo")).code, 0);
    const QStringList a = secretsOf(first);
    const QStringList b = secretsOf(second);
    ASSERT_FALSE(a.isEmpty());
    // No secret of the first server may appear among the second's.
    for (const QString& secret : a) {
        EXPECT_FALSE(b.contains(secret)) << secret.toStdString();
    }
}

TEST(Installer, ASecondRunLeavesTheServerServingTheProfileItWrote)
{
    InstallerRun install;
    ASSERT_EQ(install.start(QStringLiteral("Tokyo")).code, 0);
    const QStringList first = secretsOf(install);
    // Reuses the same root, so the script meets an existing install.
    const ProcessResult again = install.start(QStringLiteral("Tokyo"));
    ASSERT_EQ(again.code, 0) << again.output.toStdString();
    EXPECT_EQ(install.progress(), QStringLiteral("done\n"));

    // New keys, and the service was restarted onto them after they were written: what it
    // serves is what the profile hands out.
    const QStringList second = secretsOf(install);
    ASSERT_FALSE(second.isEmpty());
    for (const QString& secret : first) {
        EXPECT_FALSE(second.contains(secret)) << secret.toStdString();
    }
    const QString uuid = install.jsonFile(QStringLiteral("/etc/tunnel/profile.json"))
                             .value(QStringLiteral("reality"))
                             .toObject()
                             .value(QStringLiteral("uuid"))
                             .toString();
    const QStringList served
        = QString::fromUtf8(TestFiles::read(install.served())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line per restart: two runs, each restarting once.
    ASSERT_EQ(served.size(), 2);
    // The last line is the second run's restart; a restart before the new config was written would
    // have noted the first run's UUID.
    EXPECT_EQ(served.last(), uuid);
}

struct FailureRow
{
    const char* name;
    Stubs stubs;
    // The progress file's exact text minus its trailing newline.
    const char* progress;
    // Whether the keys were made before the failure (the log is then checked for them).
    bool keysMade;

    // gtest prints each parameter through this, so failures name the row.
    friend void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }
};

class InstallerFailure : public ::testing::TestWithParam<FailureRow>
{
};

TEST_P(InstallerFailure, EndsWithItsReasonAndNoProfile)
{
    const FailureRow& row = GetParam();
    InstallerRun install(row.stubs);
    const ProcessResult result = install.start(QStringLiteral("Tokyo"));
    // Any nonzero exit passes; the progress file carries the reason.
    EXPECT_NE(result.code, 0);
    EXPECT_EQ(install.progress(), QString::fromUtf8(row.progress) + QLatin1Char('\n')) << result.output.toStdString();
    const InstallProgress read = InstallProgress::parse(install.progress());
    EXPECT_EQ(read.kind, InstallProgress::Kind::failed);
    // A "failed:" line with an empty reason fails here even if the text matched.
    EXPECT_FALSE(read.reason.isEmpty());
    EXPECT_FALSE(QFile::exists(install.inRoot(QStringLiteral("/etc/tunnel/profile.json"))));
    // Only rows whose failure comes after the config and key exist; secretsOf must then find them.
    if (row.keysMade) {
        const QStringList secrets = secretsOf(install);
        EXPECT_FALSE(secrets.isEmpty());
        for (const QString& secret : secrets) {
            EXPECT_FALSE(result.output.contains(secret.toUtf8())) << secret.toStdString();
        }
    }
    // Only the progress file remains: no profile and no half-written files.
    EXPECT_EQ(QDir(install.inRoot(QStringLiteral("/etc/tunnel"))).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("progress") });
}

// Each expected progress text has no space after "failed:", as the script writes it. The
// wrong-digest row pins the digest of other bytes, which never matches the archive.
INSTANTIATE_TEST_SUITE_P(Installer, InstallerFailure,
    ::testing::Values(
        FailureRow { "NoRoute", { .noRoute = true }, "failed:couldn't find the server's public address", false },
        FailureRow { "DownloadFails", { .downloadFails = true }, "failed:couldn't download sing-box", false },
        FailureRow { "DownloadDiffersFromPin", { .wrongDigest = true },
            "failed:the sing-box download doesn't match its checksum", false },
        FailureRow { "NoReleaseNamed", { .noRelease = true },
            "failed:this copy of the app doesn't name a checked sing-box release to install", false },
        FailureRow {
            "FirewallRefuses", { .firewallRefuses = true }, "failed:couldn't open port 443/tcp in the firewall", true },
        FailureRow { "ConfigRejected", { .configRejected = true }, "failed:sing-box rejected its configuration", true },
        FailureRow {
            "NeverListens", { .neverListens = true }, "failed:sing-box didn't start listening on port 443", true }),
    [](const auto& info) { return std::string(info.param.name); });

// The outcome of start isn't checked here. What matters is that no program was installed and
// neither the program stub nor systemctl was ever called.
TEST(Installer, MismatchedDownloadIsNeverUnpackedOrRun)
{
    InstallerRun install(Stubs { .wrongDigest = true });
    install.start(QStringLiteral("Tokyo"));
    EXPECT_FALSE(QFile::exists(install.inRoot(QStringLiteral("/usr/local/bin/sing-box"))));
    for (const QString& line : install.callLines()) {
        // "sing-box " is how recordCall names the program stub, so any call to it, a version query
        // included, fails.
        EXPECT_FALSE(line.startsWith(QLatin1String("sing-box "))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QLatin1String("systemctl "))) << line.toStdString();
    }
}
