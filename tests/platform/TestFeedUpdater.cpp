/*
 * Runs the feed updater end to end through Updates against a local QHttpServer. The server serves
 * an appcast feed, a redirecting address and release archives, and the releases are signed with a
 * key pair made for each test. A test offers releases by packing a test bundle with tar, signing
 * it and listing it in the feed, then calls start(), whose Updates factory builds the FeedUpdater
 * with a manual clock, scripted dialogs and a recording relauncher. userCheck() runs one user's
 * check to its end. Tests then compare the dialogs shown, the request counts, relaunches, trashed
 * paths and byte snapshots of the bundle. TearDown requires that only the bundle remains in the
 * Applications folder.
 */
#include "fakes/ManualClock.h"
#include "fakes/TestBundle.h"
#include "fakes/TricklingServer.h"
#include "platform/BuildInfo.h"
#include "platform/Dialogs.h"
#include "platform/FeedUpdater.h"
#include "platform/Relauncher.h"
#include "platform/Settings.h"
#include "platform/UpdateInstaller.h"
#include "platform/Updates.h"
#include "support/FileMode.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// An Ed25519 key pair made for one test.
class KeyPair
{
public:
    // EVP_PKEY_Q_keygen makes a fresh key on each construction, so a second KeyPair signs with a
    // key the updater does not trust.
    KeyPair()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free)
    {
    }

    // Writes the 32 raw public-key bytes and returns them in base64, the form the config and
    // Ed25519::verify take.
    [[nodiscard]] QString publicKey() const
    {
        unsigned char raw[32];
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key.get(), raw, &size);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), qsizetype(size)).toBase64());
    }

    // Ed25519 signs the whole message in one EVP_DigestSign call with no digest named, and yields
    // 64 bytes that are returned in base64.
    [[nodiscard]] QString sign(const QByteArray& data) const
    {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        unsigned char signature[64];
        size_t size = sizeof signature;
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char*>(data.constData()),
            size_t(data.size()));
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(signature), qsizetype(size)).toBase64());
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

// Answers alerts from a script (the first button when the script is empty) and keeps them.
class ScriptedDialogs : public Dialogs
{
public:
    // Each alert is recorded before it is answered. takeFirst uses up the script one answer per
    // alert, so a one-answer script covers only the first dialog and later ones get the default.
    Answer alert(const Alert& alert) override
    {
        shown.append(alert);
        return answers.isEmpty() ? Answer { 0, false } : answers.takeFirst();
    }
    // Always declines, so no test chooses a file.
    std::optional<QString> chooseFile(const QString&, const QString&) override { return std::nullopt; }

    QList<Alert> shown;
    QList<Answer> answers;
};

class RecordingRelauncher : public Relauncher
{
public:
    // Records the program path; setting startWorks to false makes arranging the relaunch fail
    // without stopping the quit.
    bool startAfterExit(const QString& program) override
    {
        started.append(program);
        return startWorks;
    }
    // Counts quits instead of ending the process, so tests can assert exactly one quit.
    void quit() override { ++quits; }

    QStringList started;
    int quits = 0;
    bool startWorks = true;
};

// The bundle and the updater's target share this id; the otherApplication row packs a different
// one to be refused.
const QString appId = QStringLiteral("app.skerrow.Skerrow");

class FeedUpdaterTest : public ::testing::Test
{
public:
    // The bundle starts as build 10, version 1.0, and `before` keeps its snapshot so each test can
    // demand it is byte-identical afterwards.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(TestBundle::make(bundle, { .buildNumber = 10, .version = QStringLiteral("1.0") }));
        before = TestBundle::snapshot(bundle);
        server.route(QStringLiteral("/appcast.xml"), [this] {
            ++feedRequests;
            // Any non-200 feedStatus is answered with a bare status and no body, which the
            // failed-check test uses for HTTP 500.
            if (feedStatus != 200) {
                return QHttpServerResponse(QHttpServerResponder::StatusCode(feedStatus));
            }
            return QHttpServerResponse("application/rss+xml", feed);
        });
        server.route(QStringLiteral("/moved.xml"), [this] {
            // A 302 to whatever redirectTo holds at request time, so one test can change the
            // target between checks.
            QHttpServerResponse response(QHttpServerResponder::StatusCode::Found);
            response.setHeader("Location", redirectTo);
            return response;
        });
        server.route(QStringLiteral("/files/<arg>"), [this](const QString& name) {
            ++archiveRequests;
            // Archives removed from the map after they are listed produce a 404, which the
            // archiveMissing row relies on.
            if (!archives.contains(name)) {
                return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
            }
            return QHttpServerResponse("application/gzip", archives.value(name));
        });
        // Listening on the loopback address picks a free port; 0 means listening failed.
        port = server.listen(QHostAddress::LocalHost);
        ASSERT_NE(port, 0);
    }

    void TearDown() override
    {
        // Destroying Updates first ends the updater and any download before the folder check runs.
        updates.reset();
        // Nothing of an update is ever left beside the bundle.
        EXPECT_EQ(QDir(apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("Skerrow") });
    }

    // The trailing slash makes resolved relative paths land under the server root.
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)); }

    // A bundle packed the way releases are: one folder in a gzip-compressed tar file.
    QByteArray archiveOf(const TestBundle::Identity& identity)
    {
        // A numbered staging folder per archive keeps successive archives from mixing; tar with -C
        // packs only the one Skerrow folder.
        const QString staging = root.filePath(QStringLiteral("staging/%1").arg(++staged));
        EXPECT_TRUE(TestBundle::make(staging + QStringLiteral("/Skerrow"), identity));
        const QString file = staging + QStringLiteral(".tar.gz");
        EXPECT_EQ(QProcess::execute(QStringLiteral("tar"),
                      { QStringLiteral("-czf"), file, QStringLiteral("-C"), staging, QStringLiteral("Skerrow") }),
            0);
        return TestFiles::read(file);
    }

    // Serves `bytes` under `name` and lists it in the feed with `signature`.
    void offer(const QString& name, const QByteArray& bytes, qint64 version, const QString& shown,
        const std::optional<QString>& signature)
    {
        archives.insert(name, bytes);
        // The listed length is the byte count at offer time; a row that changes the served bytes
        // afterwards makes the two disagree.
        list(base().resolved(QUrl(QStringLiteral("files/") + name)), version, shown, signature, bytes.size());
    }

    // Lists a release whose archive is at `url`, with the length `length` when there is one.
    void list(const QUrl& url, qint64 version, const QString& shown, const std::optional<QString>& signature,
        std::optional<qint64> length)
    {
        // An absent signature or length leaves the attribute out entirely, which is how unsigned
        // and unknown-length releases are made.
        const QString signatureAttribute
            = signature ? QStringLiteral(" sparkle:edSignature=\"%1\"").arg(*signature) : QString();
        const QString lengthAttribute = length ? QStringLiteral(" length=\"%1\"").arg(*length) : QString();
        // Items accumulate, so several releases can be listed. `shown` fills both the title and
        // the short version string; `version` is the build number compared against the running
        // build 10.
        items += QStringLiteral(R"(<item><title>%1</title><sparkle:version>%2</sparkle:version>
            <sparkle:shortVersionString>%1</sparkle:shortVersionString>
            <enclosure url="%3"%4 type="application/gzip"%5/></item>)")
                     .arg(shown)
                     .arg(version)
                     .arg(url.toString())
                     .arg(lengthAttribute)
                     .arg(signatureAttribute);
        // The whole feed is rebuilt after each listing, so `feed` always holds every item listed
        // so far.
        feed = (QStringLiteral(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Skerrow</title>)")
            + items + QStringLiteral("</channel></rss>"))
                   .toUtf8();
    }

    void offerSigned(qint64 version, const QString& shown, const TestBundle::Identity& identity)
    {
        const QByteArray archive = archiveOf(identity);
        // The archive's name carries the build number and is signed with the key the updater is
        // configured to trust.
        offer(QStringLiteral("Skerrow-%1.tar.gz").arg(version), archive, version, shown, keys.sign(archive));
    }

    // Unless `scheduledFirst`, the last check was just now, so that no scheduled check runs.
    void start(std::optional<QUrl> feedAddress = std::nullopt, bool scheduledFirst = false)
    {
        // Written only when absent, so a test that stored its own last-check time keeps it.
        if (!scheduledFirst && !settings.contains(FeedUpdater::lastCheckKey)) {
            settings.setString(FeedUpdater::lastCheckKey, clock.now().toString(Qt::ISODateWithMs));
        }
        FeedUpdater::Config config;
        // Without an address, the feed is the local server's appcast route.
        config.feed = feedAddress ? *feedAddress : base().resolved(QUrl(QStringLiteral("appcast.xml")));
        config.target = { bundle, appId, 10, keys.publicKey() };
        config.productName = QStringLiteral("Skerrow");
        config.version = QStringLiteral("1.0");
        config.archiveLimits = archiveLimits;
        config.trash = [this](const QString& path) {
            trashed.append(path);
            trashedSnapshot = TestBundle::snapshot(path);
            QDir(path).removeRecursively();
            return true;
        };
        // The factory captures config by value and records the made FeedUpdater in `engine`;
        // Updates owns it, so `engine` dangles once `updates` is reset.
        updates = std::make_unique<Updates>(
            keys.publicKey(), QStringList {},
            [this, config] {
                auto made = std::make_unique<FeedUpdater>(config, settings, clock, dialogs, relauncher, &access);
                engine = made.get();
                return made;
            },
            [] {});
    }

    // Moves the clock on by `span` in steps of `step` while `server` trickles, letting it send
    // between steps: with steps well inside the quiet limit, only the whole limit can run out.
    void advanceWhileTrickling(
        const TricklingServer& server, std::chrono::milliseconds span, std::chrono::milliseconds step)
    {
        // Before each step it waits for the server to send more, so the updater has seen data and
        // its quiet timer restarts. The last step is cut to what remains: a span of 999 ms in
        // steps of 200 ms moves 200 four times, then 199.
        for (std::chrono::milliseconds moved { 0 }; moved < span;) {
            const qint64 sent = server.sent();
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.sent() > sent; }, 5000))
                << "the transfer ended early, after " << moved.count() << " ms";
            const auto next = std::min(step, span - moved);
            clock.advance(next);
            moved += next;
        }
    }

    // Runs a user's check to its end: the dialogs have been answered and the updater can check again.
    void userCheck()
    {
        // The count before check() lets the next line require that the check either showed a
        // dialog at once or is still busy.
        const int shown = int(dialogs.shown.size());
        updates->check();
        ASSERT_TRUE(int(dialogs.shown.size()) > shown || !updates->canCheck());
        // An install ends in a quit rather than with the updater free to check again, so either
        // condition ends the wait.
        ASSERT_TRUE(QTest::qWaitFor([this] { return updates->canCheck() || relauncher.quits > 0; }, 20000));
    }

    QTemporaryDir root;
    const QString apps = root.filePath(QStringLiteral("Applications"));
    const QString bundle = apps + QStringLiteral("/Skerrow");
    QMap<QString, QString> before;
    KeyPair keys;
    QHttpServer server;
    quint16 port = 0;
    // Before any release is offered, the feed is an empty channel.
    QByteArray feed = "<rss version=\"2.0\"><channel></channel></rss>";
    QString items;
    int feedStatus = 200;
    QByteArray redirectTo;
    QMap<QString, QByteArray> archives;
    int feedRequests = 0;
    int archiveRequests = 0;
    int staged = 0;

    // Copied from the installer's limits so a test can lower maxBytes before start() puts it into
    // the config.
    Download::Limits archiveLimits = UpdateInstaller::archiveLimits;
    Settings settings { root.filePath(QStringLiteral("settings.ini")) };
    ManualClock clock;
    ScriptedDialogs dialogs;
    RecordingRelauncher relauncher;
    QNetworkAccessManager access;
    QStringList trashed;
    QMap<QString, QString> trashedSnapshot;
    std::unique_ptr<Updates> updates;
    // Non-owning; set by the factory when Updates makes the updater.
    FeedUpdater* engine = nullptr;
};

// A scheduled check must only mark the newer release as pending. It shows nothing, requests no
// archive, stamps the last-check time and leaves the bundle alone.
TEST_F(FeedUpdaterTest, AScheduledCheckLeavesANewerReleasePendingWithoutAWindow)
{
    offerSigned(11, QStringLiteral("1.1"), { .buildNumber = 11, .marker = QStringLiteral("new") });
    start(std::nullopt, true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return updates->pending().has_value(); }, 20000));
    EXPECT_EQ(updates->pending(), QStringLiteral("1.1"));
    EXPECT_TRUE(updates->canCheck());
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(archiveRequests, 0);
    // The stored time is expected in UTC with milliseconds, whatever zone the clock's value
    // carries.
    EXPECT_EQ(settings.string(FeedUpdater::lastCheckKey), clock.now().toUTC().toString(Qt::ISODateWithMs));
    EXPECT_EQ(TestBundle::snapshot(bundle), before);
}

// After a scheduled check marks 1.1 pending, the user's check takes the default first answer,
// "Install and Relaunch". The bundle must then match a freshly made build-11 bundle, and the
// replaced copy must reach trash intact under a hidden name.
TEST_F(FeedUpdaterTest, AcceptedReleaseIsInstalledOverTheBundleAndRelaunched)
{
    offerSigned(11, QStringLiteral("1.1"), { .buildNumber = 11, .marker = QStringLiteral("new") });
    start(std::nullopt, true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return updates->pending().has_value(); }, 20000));

    userCheck();
    // Turning to the waiting release clears the badge.
    EXPECT_FALSE(updates->pending());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Skerrow 1.1 is available"));
    EXPECT_EQ(
        dialogs.shown[0].text, QStringLiteral("You have version 1.0. Skerrow will restart to finish installing."));
    EXPECT_EQ(
        dialogs.shown[0].buttons, (QStringList { QStringLiteral("Install and Relaunch"), QStringLiteral("Not Now") }));
    EXPECT_FALSE(dialogs.shown[0].suppressionText);

    ASSERT_EQ(relauncher.quits, 1);
    EXPECT_EQ(relauncher.started, QStringList { bundle + QStringLiteral("/bin/skerrow") });
    // The bundle is now the release, links and modes and all; the old copy went to the trash.
    QTemporaryDir expected;
    ASSERT_TRUE(TestBundle::make(
        expected.filePath(QStringLiteral("Skerrow")), { .buildNumber = 11, .marker = QStringLiteral("new") }));
    EXPECT_EQ(TestBundle::snapshot(bundle), TestBundle::snapshot(expected.filePath(QStringLiteral("Skerrow"))));
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_TRUE(QFileInfo(trashed[0]).fileName().startsWith(QStringLiteral(".Skerrow.replaced-")));
    EXPECT_EQ(trashedSnapshot, before);
}

// With the relaunch refused, a second alert tells the user to reopen the app, and the quit still
// happens once.
TEST_F(FeedUpdaterTest, ANewRelaunchThatCannotBeArrangedIsSaidAndTheApplicationStillQuits)
{
    offerSigned(11, QStringLiteral("1.1"), { .buildNumber = 11 });
    relauncher.startWorks = false;
    start();
    userCheck();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].title, QStringLiteral("Skerrow was updated"));
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("Open it again to start the new version."));
    EXPECT_EQ(dialogs.shown[1].buttons, QStringList { QStringLiteral("OK") });
    EXPECT_EQ(relauncher.quits, 1);
}

TEST_F(FeedUpdaterTest, NotNowDownloadsNothing)
{
    offerSigned(11, QStringLiteral("1.1"), { .buildNumber = 11 });
    // Answer 1 is the second button, "Not Now".
    dialogs.answers = { { 1, false } };
    start();
    userCheck();
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(archiveRequests, 0);
    EXPECT_EQ(relauncher.quits, 0);
    EXPECT_FALSE(updates->pending());
    EXPECT_EQ(TestBundle::snapshot(bundle), before);
}

// Builds 9 and 10 are both not newer than the running build 10, so the newest available is
// reported as current and nothing is fetched.
TEST_F(FeedUpdaterTest, NothingNewerIsUpToDate)
{
    offerSigned(9, QStringLiteral("0.9"), { .buildNumber = 9 });
    offerSigned(10, QStringLiteral("1.0"), { .buildNumber = 10 });
    start();
    userCheck();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("You're up to date"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Skerrow 1.0 is the newest version available."));
    EXPECT_EQ(dialogs.shown[0].buttons, QStringList { QStringLiteral("OK") });
    EXPECT_EQ(archiveRequests, 0);
    EXPECT_FALSE(updates->pending());
}

// The name becomes the suffix of the parameterised test's name.
struct RefusalRow
{
    const char* name;
    // Changes what is offered; returns the refusal's expected text.
    std::function<QString(FeedUpdaterTest&)> arrange;
};

class Refusal : public FeedUpdaterTest, public ::testing::WithParamInterface<RefusalRow>
{
};

// Each row arranges an offer that the default answer tries to install. The install must fail with
// the row's text and leave the bundle, relauncher, trash and checking state as they were.
TEST_P(Refusal, LeavesTheBundleByteIdentical)
{
    const QString expectedText = GetParam().arrange(*this);
    start();
    userCheck();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].title, QStringLiteral("Couldn't install the update"));
    EXPECT_EQ(dialogs.shown[1].text, expectedText);
    EXPECT_EQ(dialogs.shown[1].buttons, QStringList { QStringLiteral("OK") });
    EXPECT_EQ(TestBundle::snapshot(bundle), before);
    EXPECT_TRUE(relauncher.started.isEmpty());
    EXPECT_EQ(relauncher.quits, 0);
    EXPECT_TRUE(trashed.isEmpty());
    EXPECT_TRUE(updates->canCheck());
}

INSTANTIATE_TEST_SUITE_P(Rows, Refusal,
    ::testing::Values(RefusalRow { "oneFlippedByte",
                          [](FeedUpdaterTest& t) {
                              QByteArray archive = t.archiveOf({ .buildNumber = 11 });
                              const QString signature = t.keys.sign(archive);
                              // The bit is flipped after signing, so the served bytes no longer
                              // match the signature.
                              archive[archive.size() / 2] = char(archive[archive.size() / 2] ^ 0x01);
                              t.offer(QStringLiteral("a.tar.gz"), archive, 11, QStringLiteral("1.1"), signature);
                              return UpdateInstaller::badSignatureText;
                          } },
        RefusalRow { "wrongKey",
            [](FeedUpdaterTest& t) {
                const QByteArray archive = t.archiveOf({ .buildNumber = 11 });
                // Signed by a fresh key pair the updater was not given.
                t.offer(QStringLiteral("a.tar.gz"), archive, 11, QStringLiteral("1.1"), KeyPair().sign(archive));
                return UpdateInstaller::badSignatureText;
            } },
        RefusalRow { "noSignature",
            [](FeedUpdaterTest& t) {
                t.offer(QStringLiteral("a.tar.gz"), t.archiveOf({ .buildNumber = 11 }), 11, QStringLiteral("1.1"),
                    std::nullopt);
                return UpdateInstaller::unsignedText;
            } },
        RefusalRow { "malformedSignature",
            [](FeedUpdaterTest& t) {
                // Well-formed base64 that is not a valid signature of the archive.
                t.offer(QStringLiteral("a.tar.gz"), t.archiveOf({ .buildNumber = 11 }), 11, QStringLiteral("1.1"),
                    QStringLiteral("c2lnbmF0dXJl"));
                return UpdateInstaller::badSignatureText;
            } },
        RefusalRow { "olderBundleThanTheFeedSays",
            [](FeedUpdaterTest& t) {
                // The packed bundle is build 9 while the feed claims 11, so the refusal must come
                // from the bundle's own build number.
                const QByteArray archive = t.archiveOf({ .buildNumber = 9 });
                t.offer(QStringLiteral("a.tar.gz"), archive, 11, QStringLiteral("1.1"), t.keys.sign(archive));
                return UpdateInstaller::notNewerText;
            } },
        RefusalRow { "sameBuild",
            [](FeedUpdaterTest& t) {
                // Same build as the running one, though the feed says 11.
                const QByteArray archive = t.archiveOf({ .buildNumber = 10 });
                t.offer(QStringLiteral("a.tar.gz"), archive, 11, QStringLiteral("1.1"), t.keys.sign(archive));
                return UpdateInstaller::notNewerText;
            } },
        RefusalRow { "otherApplication",
            [](FeedUpdaterTest& t) {
                const QByteArray archive
                    = t.archiveOf({ .applicationId = QStringLiteral("app.example.Other"), .buildNumber = 11 });
                t.offer(QStringLiteral("a.tar.gz"), archive, 11, QStringLiteral("1.1"), t.keys.sign(archive));
                return UpdateInstaller::otherApplicationText;
            } },
        RefusalRow { "signedButNoArchive",
            [](FeedUpdaterTest& t) {
                // The signature is valid for these bytes, so only unpacking can refuse them.
                const QByteArray archive = "this is not a tar file";
                t.offer(QStringLiteral("a.tar.gz"), archive, 11, QStringLiteral("1.1"), t.keys.sign(archive));
                return UpdateInstaller::unpackFailedText;
            } },
        RefusalRow { "longerThanTheFeedSays",
            [](FeedUpdaterTest& t) {
                const QByteArray archive = t.archiveOf({ .buildNumber = 11 });
                t.offer(QStringLiteral("a.tar.gz"), archive, 11, QStringLiteral("1.1"), t.keys.sign(archive));
                // The served body grows by 4096 bytes after the feed recorded the original length.
                t.archives[QStringLiteral("a.tar.gz")] = archive + QByteArray(4096, 'x');
                return QStringLiteral("The download was larger than expected, so it was not used.");
            } },
        RefusalRow { "archiveMissing",
            [](FeedUpdaterTest& t) {
                const QByteArray archive = t.archiveOf({ .buildNumber = 11 });
                t.offer(QStringLiteral("a.tar.gz"), archive, 11, QStringLiteral("1.1"), t.keys.sign(archive));
                // The feed still lists the archive, but the server now answers 404.
                t.archives.remove(QStringLiteral("a.tar.gz"));
                return QStringLiteral("The update server answered with an error (HTTP 404). Try again later.");
            } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FeedUpdaterTest, PlainHttpOnlyToThisMachine)
{
    // A plain-HTTP feed on a non-loopback address is refused before any request.
    start(QUrl(QStringLiteral("http://192.0.2.1/appcast.xml")));
    userCheck();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Couldn't check for updates"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("The update address is not secure, so it was not used."));

    // A release whose archive is on plain HTTP elsewhere is refused before anything is fetched.
    dialogs.shown.clear();
    const QByteArray archive = archiveOf({ .buildNumber = 11 });
    offer(QStringLiteral("a.tar.gz"), archive, 11, QStringLiteral("1.1"), keys.sign(archive));
    // Only the archive's address is moved off this machine; the feed itself still comes from the
    // local server.
    feed.replace("http://127.0.0.1", "http://192.0.2.1");
    // A fresh Updates is needed because start() builds a new one with the default feed.
    updates.reset();
    start();
    userCheck();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("The update address is not secure, so it was not used."));
    EXPECT_EQ(archiveRequests, 0);
}

TEST_F(FeedUpdaterTest, RedirectsAreFollowedOnlyToAllowedAddresses)
{
    offerSigned(11, QStringLiteral("1.1"), { .buildNumber = 11 });
    dialogs.answers = { { 1, false } };
    // The first redirect stays on the local server, so it is followed and the release is shown;
    // "Not Now" ends that check.
    redirectTo = base().resolved(QUrl(QStringLiteral("appcast.xml"))).toEncoded();
    start(base().resolved(QUrl(QStringLiteral("moved.xml"))));
    userCheck();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Skerrow 1.1 is available"));

    // The same redirect now points off this machine over plain HTTP, so the second check must
    // fail.
    redirectTo = "http://192.0.2.1/appcast.xml";
    userCheck();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].title, QStringLiteral("Couldn't check for updates"));
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("The update address is not secure, so it was not used."));
}

TEST_F(FeedUpdaterTest, AFailedScheduledCheckIsSilentAndAUsersIsNot)
{
    feedStatus = 500;
    start(std::nullopt, true);
    // A scheduled failure shows nothing and leaves nothing pending; waiting for canCheck ensures
    // the check has finished.
    ASSERT_TRUE(QTest::qWaitFor([this] { return feedRequests == 1 && updates->canCheck(); }, 20000));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_FALSE(updates->pending());

    userCheck();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Couldn't check for updates"));
    EXPECT_EQ(
        dialogs.shown[0].text, QStringLiteral("The update server answered with an error (HTTP 500). Try again later."));

    feedStatus = 200;
    // A 200 answer whose body is not a feed gives a different message from an HTTP error.
    feed = "<html>not a feed</html>";
    userCheck();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("The update feed couldn't be read. Try again later."));
}

TEST_F(FeedUpdaterTest, ScheduledChecksAreADayApart)
{
    // The last check was 20 hours ago: the first scheduled one comes 4 hours from now.
    settings.setString(FeedUpdater::lastCheckKey, clock.now().addSecs(-20 * 3600).toString(Qt::ISODateWithMs));
    start();
    // Lets the schedule reach its sleep before the clock moves.
    ManualClock::settle();
    EXPECT_EQ(feedRequests, 0);
    clock.advance(std::chrono::hours(4) - 1s);
    EXPECT_EQ(feedRequests, 0);
    clock.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return feedRequests == 1 && updates->canCheck(); }, 20000));
    // Waiting for a sleeper ensures the next scheduled check is armed before time moves; it fires
    // 24 h after the check that ran at 4 h.
    ASSERT_TRUE(QTest::qWaitFor([this] { return clock.sleepers() == 1; }, 5000));

    clock.advance(23h);
    QTest::qWait(50);
    EXPECT_EQ(feedRequests, 1);
    clock.advance(1h);
    ASSERT_TRUE(QTest::qWaitFor([this] { return feedRequests == 2; }, 20000));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// The last check is at 0 h and the user checks at 12 h, so the schedule's wake at 24 h finds a
// check only 12 h old and runs next at 36 h.
TEST_F(FeedUpdaterTest, AUsersCheckPutsTheNextScheduledOneADayLater)
{
    settings.setString(FeedUpdater::lastCheckKey, clock.now().toString(Qt::ISODateWithMs));
    start();
    clock.advance(12h);
    userCheck();
    EXPECT_EQ(feedRequests, 1);
    clock.advance(12h);
    QTest::qWait(50);
    // The schedule slept until the old due time; it finds the check was made since and waits on.
    EXPECT_EQ(feedRequests, 1);
    clock.advance(12h);
    ASSERT_TRUE(QTest::qWaitFor([this] { return feedRequests == 2; }, 20000));
}

TEST_F(FeedUpdaterTest, GoneMidDownloadTouchesNothing)
{
    // A server that never answers the archive request.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QByteArray archive = archiveOf({ .buildNumber = 11 });
    offer(QStringLiteral("a.tar.gz"), archive, 11, QStringLiteral("1.1"), keys.sign(archive));
    // Only the archive's host and port are rewritten; the feed stays on the HTTP server.
    feed.replace(QStringLiteral("127.0.0.1:%1/files").arg(port).toUtf8(),
        QStringLiteral("127.0.0.1:%1/files").arg(silent.serverPort()).toUtf8());
    start();
    updates->check();
    // A pending connection shows the download has begun; destroying Updates at this point must
    // leave the bundle and relauncher untouched.
    ASSERT_TRUE(QTest::qWaitFor([&silent] { return silent.hasPendingConnections(); }, 20000));
    updates.reset();
    QTest::qWait(50);
    EXPECT_EQ(TestBundle::snapshot(bundle), before);
    EXPECT_EQ(relauncher.quits, 0);
}

// Describes one stalled feed: the server's behaviour, whether the check is scheduled or the
// user's, when it should end, and what the user is told.
struct StalledFeedRow
{
    const char* name;
    TricklingServer::Options server;
    bool scheduled;
    // When the check ends, from its start; and what a user is told then.
    std::chrono::milliseconds endsAfter;
    QString text;
};

class StalledFeed : public FeedUpdaterTest, public ::testing::WithParamInterface<StalledFeedRow>
{
};

// A trickling server sends often enough that only the whole-transfer limit can end the check; a
// silent one lets the quiet limit end it. One millisecond before the limit the check is still
// running with its connection open, and one millisecond later it has failed and closed the
// connection.
TEST_P(StalledFeed, EndsAtItsLimitAsAFailedCheckAndTheScheduleGoesOn)
{
    const StalledFeedRow& row = GetParam();
    TricklingServer slow(row.server);
    ASSERT_TRUE(slow.isListening());
    start(slow.url(QStringLiteral("/appcast.xml")), row.scheduled);
    if (!row.scheduled) {
        updates->check();
    }
    ASSERT_TRUE(QTest::qWaitFor([&slow] { return slow.requests() == 1; }, 20000));

    const auto justBefore = row.endsAfter - 1ms;
    if (row.server.silent) {
        clock.advance(justBefore);
    } else {
        // Steps of a fifth of the quiet limit keep data arriving well inside it.
        advanceWhileTrickling(slow, justBefore, FeedUpdater::feedLimits.quiet / 5);
    }
    EXPECT_FALSE(updates->canCheck()) << "still checking";
    EXPECT_EQ(slow.open(), 1);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([this] { return updates->canCheck(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&slow] { return slow.open() == 0; }, 5000)) << "the transfer was broken off";
    if (row.scheduled) {
        EXPECT_TRUE(dialogs.shown.isEmpty());
    } else {
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].title, FeedUpdater::checkFailedTitle);
        EXPECT_EQ(dialogs.shown[0].text, row.text);
    }
    EXPECT_FALSE(updates->pending());

    // The schedule sleeps until its next check, and that check runs.
    ASSERT_TRUE(QTest::qWaitFor([this] { return clock.sleepers() == 1; }, 5000));
    // Advancing by the clock's next wake fires the scheduled check, which must make a second
    // request.
    clock.advance(*clock.nextWake());
    EXPECT_TRUE(QTest::qWaitFor([&slow] { return slow.requests() == 2; }, 20000));
}

INSTANTIATE_TEST_SUITE_P(Rows, StalledFeed,
    ::testing::Values(StalledFeedRow { "TrickledOnSchedule", { .announced = 1024 * 1024 }, true,
                          FeedUpdater::feedLimits.whole, QString() },
        StalledFeedRow { "TrickledForTheUser", { .announced = 1024 * 1024 }, false, FeedUpdater::feedLimits.whole,
            Download::tooSlowText },
        StalledFeedRow { "SilentForTheUser", { .announced = 1024, .silent = true }, false,
            FeedUpdater::feedLimits.quiet, Download::unreachableText }),
    [](const auto& info) { return std::string(info.param.name); });

// The feed is fetched from the local server while the archive trickles from `slow`. The archive
// must stop at the whole limit with the install-failed dialog, and leave no work folder behind.
TEST_F(FeedUpdaterTest, ATrickledArchiveEndsAtItsDeadlineAndLeavesNothing)
{
    const qint64 length = 8 * 1024 * 1024;
    TricklingServer slow({ .announced = length });
    ASSERT_TRUE(slow.isListening());
    // The signature is of other bytes, since the archive is never finished.
    list(slow.url(QStringLiteral("/Skerrow-1.1.tar.gz")), 11, QStringLiteral("1.1"), keys.sign("never sent"), length);
    start();
    updates->check();
    ASSERT_TRUE(QTest::qWaitFor([&slow] { return slow.requests() == 1; }, 20000));

    // What has come so far is in a file only the user can read, in a folder only the user can
    // enter, beside the bundle.
    const QStringList work = QDir(apps).entryList({ QStringLiteral(".Skerrow*") }, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(work.size(), 1);
    const QString folder = apps + QLatin1Char('/') + work[0];
    EXPECT_EQ(FileMode::of(folder).mode, 0700u);
    EXPECT_EQ(FileMode::of(folder + QStringLiteral("/archive")).mode, 0600u);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("archive") });

    advanceWhileTrickling(slow, archiveLimits.whole - 1ms, archiveLimits.quiet / 5);
    EXPECT_FALSE(updates->canCheck()) << "still downloading";
    EXPECT_EQ(slow.open(), 1);

    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([this] { return updates->canCheck(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&slow] { return slow.open() == 0; }, 5000)) << "the transfer was broken off";
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].title, FeedUpdater::installFailedTitle);
    EXPECT_EQ(dialogs.shown[1].text, Download::tooSlowText);
    EXPECT_EQ(QDir(apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("Skerrow") });
    EXPECT_EQ(TestBundle::snapshot(bundle), before);
    EXPECT_EQ(relauncher.quits, 0);

    // The next scheduled check still runs.
    ASSERT_TRUE(QTest::qWaitFor([this] { return clock.sleepers() == 1; }, 5000));
    clock.advance(*clock.nextWake());
    EXPECT_TRUE(QTest::qWaitFor([this] { return feedRequests == 2; }, 20000));
}

struct TooLargeRow
{
    const char* name;
    // The feed's length for the archive, if it gives one.
    std::optional<qint64> stated;
    // The bound on an archive whose length the feed does not give.
    qint64 cap;
};

class TooLargeArchive : public FeedUpdaterTest, public ::testing::WithParamInterface<TooLargeRow>
{
};

// In the first row the feed states 64 KiB under the default cap; in the second no length is given
// and the cap is lowered to 256 KiB. At 16 KiB per 1 ms tick either bound is passed quickly, and
// the download must stop with the too-large text and remove its file.
TEST_P(TooLargeArchive, StopsAndLeavesNoFileBehind)
{
    // An endless body without an announced length: only the bound can end it.
    TricklingServer endless({ .announced = std::nullopt, .tick = 1ms, .bytesPerTick = 16 * 1024 });
    ASSERT_TRUE(endless.isListening());
    // Set before start(), since start() copies archiveLimits into the config.
    archiveLimits.maxBytes = GetParam().cap;
    list(endless.url(QStringLiteral("/Skerrow-1.1.tar.gz")), 11, QStringLiteral("1.1"), keys.sign("never sent"),
        GetParam().stated);
    start();
    userCheck();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].title, FeedUpdater::installFailedTitle);
    EXPECT_EQ(dialogs.shown[1].text, Download::tooLargeText);
    EXPECT_TRUE(QTest::qWaitFor([&endless] { return endless.open() == 0; }, 5000)) << "the transfer was broken off";
    EXPECT_EQ(QDir(apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("Skerrow") });
    EXPECT_EQ(TestBundle::snapshot(bundle), before);
    EXPECT_EQ(relauncher.quits, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, TooLargeArchive,
    ::testing::Values(TooLargeRow { "PastTheStatedLength", 64 * 1024, UpdateInstaller::archiveLimits.maxBytes },
        TooLargeRow { "PastTheCapWithoutALength", std::nullopt, 256 * 1024 }),
    [](const auto& info) { return std::string(info.param.name); });

// configFor takes the feed address, application id, build number, public key and version from
// BuildInfo and the bundle path from its argument. It sets a trash function but no replace
// function.
TEST(FeedUpdaterConfig, TakenFromTheBundlesIdentity)
{
    BuildInfo info;
    info.applicationId = appId;
    info.productName = QStringLiteral("Skerrow");
    info.version = QStringLiteral("1.4");
    info.buildNumber = 14;
    info.updatePublicKey = QStringLiteral("key");
    info.updateFeed = QUrl(QStringLiteral("https://updates.example.test/appcast.xml"));
    const FeedUpdater::Config config = FeedUpdater::configFor(info, QStringLiteral("/Applications/Skerrow"));
    EXPECT_EQ(config.feed, info.updateFeed);
    EXPECT_EQ(config.target.bundle, QStringLiteral("/Applications/Skerrow"));
    EXPECT_EQ(config.target.applicationId, appId);
    EXPECT_EQ(config.target.buildNumber, 14);
    EXPECT_EQ(config.target.publicKey, QStringLiteral("key"));
    EXPECT_EQ(config.version, QStringLiteral("1.4"));
    EXPECT_TRUE(config.trash);
    EXPECT_FALSE(config.replace);
}

} // namespace
