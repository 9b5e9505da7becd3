// Installing, updating, migrating and removing the helper through the tunnel model, with the
// helper's real scripts run as root behind the stand-in pkexec.
#include "HelperModelFixture.h"

#include "platform/Cancelled.h"
#include "platform/Resources.h"
#include "support/RunTask.h"
#include "tunnel/HelperFiles.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <optional>
#include <ostream>

#include <sys/stat.h>

namespace {

// Drives the tunnel model through installing, removing, updating and migrating the helper, and
// tests HelperFiles::outdated directly. Each model test starts an asynchronous operation, waits on
// settled(), then checks the recorded pkexec calls, the files under the helper and state folders,
// and the model's server, switch position, phase, generation and last error. Parameterised suites
// cover failed installs, stopped removals, the outdated decision and migrations that ask nothing;
// PrintTo and the name generators label each table entry by its name field. The last test swaps in
// the live admin runner and needs the process to be root already.
const ServerInfo tokyo { QStringLiteral("Tokyo"), QStringLiteral("203.0.113.7"), 443 };

// Builds a profile that differs from the sample only in name and server, so a test can tell which
// of two profiles the model, the helper or the copy holds.
QByteArray osaka()
{
    QJsonObject profile = SampleProfile::object();
    profile.insert(QStringLiteral("name"), QStringLiteral("Osaka"));
    profile.insert(QStringLiteral("server"), QStringLiteral("198.51.100.9"));
    return SampleProfile::json(profile);
}

// Empty subclass that gives the plain tests their own suite name over the shared fixture.
class HelperInstallModel : public HelperModelFixture
{
};

} // namespace

TEST_F(HelperInstallModel, InstallsBehindThePromptKeepsTheCopyAndSwitchesOn)
{
    const auto model = makeModel();
    // A fresh model must start out needing a profile, or the phase checks after the install would
    // prove nothing.
    ASSERT_EQ(model->phase(), Phase::needsProfile());

    // install() returns before the work ends, which is why busy() still holds on the next line.
    model->install(SampleProfile::json(), TunnelModel::installPrompt, true);
    EXPECT_TRUE(model->busy());
    ASSERT_TRUE(settled(*model));

    EXPECT_EQ(model->lastError(), std::nullopt);
    // Installing and switching on together must cost exactly one privileged call, so only one
    // password prompt.
    ASSERT_EQ(pkexec.calls().size(), 1);
    const QStringList call = pkexec.calls().first();
    // Six arguments: pkexec's flag, the interpreter, the install script, the resources folder,
    // then the profile file and the user checked below.
    ASSERT_EQ(call.size(), 6);
    EXPECT_EQ(call.mid(0, 4),
        QStringList({ QStringLiteral("--disable-internal-agent"), QStringLiteral("/bin/bash"),
            resources + QStringLiteral("/install-helper.sh"), resources }));
    // The profile went as the path of a temporary file in the state folder, and the user by name.
    EXPECT_TRUE(call.at(4).startsWith(stateDir + QStringLiteral("/profile.json.new-"))) << call.at(4).toStdString();
    EXPECT_EQ(call.at(5), userName);

    // Both the helper's profile and the application's own copy must hold exactly the bytes that
    // were passed in.
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/profile.json")), SampleProfile::json());
    EXPECT_EQ(copy(), SampleProfile::json());
    // Owner-only modes, 0600 for the copy and 0700 for its folder, so no other account can read
    // the profile.
    EXPECT_EQ(TestFiles::mode(stateDir + QStringLiteral("/profile.json")), 0600u);
    EXPECT_EQ(TestFiles::mode(stateDir), 0700u);
    // Any leftover strayFiles() reports is printed when the check fails, so the test output names
    // it.
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(QLatin1Char(' ')).toStdString();

    // The model reads the installed profile back, so its server equals tokyo, which carries the
    // sample profile's values.
    EXPECT_EQ(model->server(), tokyo);
    EXPECT_TRUE(model->isOn());
    EXPECT_EQ(model->phase(), Phase::starting());
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/state/desired")), "smart\n");
    // One for the install, one for switching on.
    EXPECT_EQ(model->generation(), 2);
    // The helper's service is reloaded, enabled and restarted, in that order, with nothing else
    // logged.
    EXPECT_EQ(TestFiles::read(systemctlLog),
        "daemon-reload\nenable skerrow-helper.service\nrestart skerrow-helper.service\n");
}

TEST_F(HelperInstallModel, AnInstallWithoutTurningOnKeepsTheHelpersSwitchPosition)
{
    const auto model = makeModel();
    // False as the last argument installs without switching on; the update prompt text is passed
    // here.
    model->install(SampleProfile::json(), TunnelModel::updatePrompt, false);
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->server(), tokyo);
    EXPECT_FALSE(model->isOn());
    EXPECT_EQ(model->phase(), Phase::off());
    // One generation step only, for the install, against two in the test above where switching on
    // adds the second.
    EXPECT_EQ(model->generation(), 1);
}

// --- Failures leave everything as it was ---

struct FailureCase
{
    // Label that PrintTo prints and the name generator turns into the test's name.
    const char* name;
    // Exit status the recorded pkexec returns; nullopt, as in the certificate case, lets the
    // script itself run and decide.
    std::optional<int> pkexecExit;
    // Profile given to the second, failing install.
    QByteArray profile;
    // Exact text lastError() must hold afterwards.
    QString lastError;
};

// gtest calls this to print a case; printing only the name keeps the profile bytes out of failure
// messages.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

// Joins the shared fixture with FailureCase values from the table below.
class HelperInstallFails : public HelperModelFixture, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(HelperInstallFails, LeavesTheHelperTheCopyAndTheTunnelAsTheyWere)
{
    const FailureCase& c = GetParam();
    const auto model = makeModel();
    // A first, successful install of Osaka sets up the state every failure must leave untouched.
    model->install(osaka(), TunnelModel::installPrompt, true);
    ASSERT_TRUE(settled(*model));
    ASSERT_EQ(model->lastError(), std::nullopt);
    // The installed server file's bytes and the generation are kept to compare after the failed
    // attempt.
    const QByteArray helperBefore = TestFiles::read(installedServer());
    const qint64 generation = model->generation();

    // Only the second install sees the configured exit status.
    pkexec.exitWith(c.pkexecExit);
    model->install(c.profile, TunnelModel::installPrompt, true);
    ASSERT_TRUE(settled(*model));

    EXPECT_EQ(model->lastError(), c.lastError);
    // Nothing may move: same installed server file, same copy, still Osaka, still on, same
    // generation, and no longer busy.
    EXPECT_EQ(TestFiles::read(installedServer()), helperBefore);
    EXPECT_EQ(copy(), osaka());
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(model->server()->name, QStringLiteral("Osaka"));
    EXPECT_TRUE(model->isOn());
    EXPECT_EQ(model->generation(), generation);
    EXPECT_FALSE(model->busy());
}

// Sample profile whose nested certificate field holds plain text, which the helper's script must
// reject with the sentence in the table.
QByteArray withoutPEM()
{
    QJsonObject profile = SampleProfile::object();
    QJsonObject hysteria = profile.value(QStringLiteral("hysteria2")).toObject();
    hysteria.insert(QStringLiteral("certificate"), QStringLiteral("not a certificate"));
    profile.insert(QStringLiteral("hysteria2"), hysteria);
    return SampleProfile::json(profile);
}

// Exit 126 must become the model's cancellation text and 127 the error text listed, while a
// script's rejection reaches lastError() as its own sentence.
INSTANTIATE_TEST_SUITE_P(Outcomes, HelperInstallFails,
    ::testing::Values(FailureCase { "DismissedPrompt", 126, SampleProfile::json(), TunnelModel::cancelledText },
        FailureCase { "NotAuthorized", 127, SampleProfile::json(),
            QStringLiteral("Error executing command as another user: Not authorized") },
        FailureCase { "HelperRefusesACertificateThatIsNoPEM", std::nullopt, withoutPEM(),
            QStringLiteral("The server profile has no valid Hysteria2 certificate.") }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelperInstallModel, WithoutTheShippedScriptsNothingIsAsked)
{
    // Pointing resources at an empty folder leaves no install script to run.
    resources = dir.filePath(QStringLiteral("empty-resources"));
    QDir().mkpath(resources);
    const auto model = makeModel();
    model->install(SampleProfile::json(), TunnelModel::installPrompt, true);
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->lastError(), TunnelModel::filesMissingText);
    // The model must report filesMissingText without reaching pkexec, so nobody is asked for a
    // password for nothing.
    EXPECT_TRUE(pkexec.calls().isEmpty());
    EXPECT_TRUE(strayFiles().isEmpty());
}

// Root would run scripts that another account could have changed.
TEST_F(HelperInstallModel, ScriptsOthersCanChangeAreNeverRunAsRoot)
{
    const auto model = makeModel();
    model->install(SampleProfile::json(), TunnelModel::installPrompt, true);
    ASSERT_TRUE(settled(*model));
    ASSERT_EQ(pkexec.calls().size(), 1);
    // After a good first install the resources folder is made writable by everyone; the next
    // install and the removal must both refuse before any privileged call.
    ASSERT_EQ(::chmod(QFile::encodeName(resources).constData(), 0777), 0);

    model->install(osaka(), TunnelModel::installPrompt, true);
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->lastError(),
        QStringLiteral("Skerrow's files can be changed by other users. Move Skerrow to a folder only you can change, "
                       "then try again."));
    // The refused install leaves the copy holding the first profile.
    EXPECT_EQ(copy(), SampleProfile::json());
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(QLatin1Char(' ')).toStdString();

    // The install's error is cleared so the removal's own outcome can be read.
    model->setLastError(std::nullopt);
    // Button 0 is Remove, so any refusal comes from the exposed files and not from the alert.
    dialogs.answerNextAlert({ 0 });
    model->uninstall();
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->lastError(), TunnelModel::filesExposedText);
    // Still only the call from the first install.
    EXPECT_EQ(pkexec.calls().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(installedServer()));
    EXPECT_EQ(model->server(), tokyo);
}

TEST_F(HelperInstallModel, AStateFolderThatCannotBeMadeIsReportedBeforeThePrompt)
{
    // A file where the state folder belongs.
    ASSERT_TRUE(TestFiles::write(stateDir, "not a folder"));
    // installProfile is the awaitable form, so EXPECT_THROW sees Admin::Failure reach the caller
    // of runTask.
    const auto model = makeModel();
    EXPECT_THROW(
        runTask([&] { return model->installProfile(SampleProfile::json(), TunnelModel::installPrompt, true); }),
        Admin::Failure);
    // The folder problem is found before any prompt, so pkexec never runs.
    EXPECT_TRUE(pkexec.calls().isEmpty());
}

TEST_F(HelperInstallModel, InstallProfileThrowsACancellationUnchanged)
{
    const auto model = makeModel();
    // installProfile rethrows the dismissed prompt as Cancelled; install() is where it becomes
    // cancelledText, as the failure table shows.
    pkexec.exitWith(126);
    EXPECT_THROW(
        runTask([&] { return model->installProfile(SampleProfile::json(), TunnelModel::installPrompt, true); }),
        Cancelled);
    // Nothing got installed and no temporary file survives the cancellation.
    EXPECT_FALSE(QFileInfo::exists(installedServer()));
    EXPECT_TRUE(strayFiles().isEmpty());
}

TEST_F(HelperInstallModel, TheInstallFinishesWhenTheModelIsGone)
{
    auto model = makeModel();
    model->install(SampleProfile::json(), TunnelModel::installPrompt, true);
    // The model is dropped right after the install starts; the work must still run to its end.
    model.reset();
    // Polls for up to 30000 ms, thirty seconds, for the copy to appear, since no model is left to
    // wait on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(stateDir + QStringLiteral("/profile.json")); }, 30000));
    EXPECT_EQ(copy(), SampleProfile::json());
    EXPECT_TRUE(QFileInfo::exists(installedServer()));
}

// --- Removal ---

TEST_F(HelperInstallModel, UninstallAsksThenRemovesAndRaisesTheGeneration)
{
    const auto model = makeModel();
    model->install(SampleProfile::json(), TunnelModel::installPrompt, true);
    ASSERT_TRUE(settled(*model));
    const qint64 generation = model->generation();

    // The answer is queued before uninstall() shows the alert.
    dialogs.answerNextAlert({ 0 });
    model->uninstall();
    // The alert is shown at once while the removal itself is still running.
    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_EQ(dialogs.alerts().first().title, QStringLiteral("Remove the Skerrow network helper?"));
    EXPECT_EQ(dialogs.alerts().first().text,
        QStringLiteral("The tunnel will stop. You can reinstall it by importing a profile."));
    EXPECT_EQ(dialogs.alerts().first().buttons, QStringList({ QStringLiteral("Remove"), QStringLiteral("Cancel") }));
    EXPECT_TRUE(model->busy());
    ASSERT_TRUE(settled(*model));

    // The uninstall script gets no arguments besides its own path.
    EXPECT_EQ(pkexec.calls().last(),
        QStringList({ QStringLiteral("--disable-internal-agent"), QStringLiteral("/bin/bash"),
            resources + QStringLiteral("/uninstall-helper.sh") }));
    // The helper folder is gone and the model is back to needing a profile.
    EXPECT_FALSE(QFileInfo::exists(helperDir));
    EXPECT_EQ(model->server(), std::nullopt);
    EXPECT_FALSE(model->isOn());
    EXPECT_EQ(model->phase(), Phase::needsProfile());
    // A probe begun before the removal is dropped when it ends.
    EXPECT_GT(model->generation(), generation);
    // The application's copy stays for a later reinstall.
    EXPECT_EQ(copy(), SampleProfile::json());
    EXPECT_EQ(model->lastError(), std::nullopt);
}

struct RemovalCase
{
    const char* name;
    // Button index the queued answer picks, where 0 is Remove and 1 Cancel.
    std::optional<int> answer; // the alert's button; none: closed
    // Exit status for pkexec; it only matters once the alert is answered with 0.
    std::optional<int> pkexecExit;
    // Whether the removal must have run pkexec once.
    bool asked;
    // Text lastError() must hold; nullopt when stopping at the alert.
    std::optional<QString> lastError;
};

void PrintTo(const RemovalCase& c, std::ostream* os)
{
    *os << c.name;
}

class HelperRemovalStops : public HelperModelFixture, public ::testing::WithParamInterface<RemovalCase>
{
};

TEST_P(HelperRemovalStops, AndTheHelperStaysInstalled)
{
    const RemovalCase& c = GetParam();
    const auto model = makeModel();
    model->install(SampleProfile::json(), TunnelModel::installPrompt, true);
    ASSERT_TRUE(settled(*model));
    // Calls made by the install are counted first so that only the removal's are compared.
    const int callsBefore = static_cast<int>(pkexec.calls().size());

    // With no answer queued the alert counts as closed.
    if (c.answer) {
        dialogs.answerNextAlert({ *c.answer });
    }
    pkexec.exitWith(c.pkexecExit);
    model->uninstall();
    ASSERT_TRUE(settled(*model));

    // Cancel or a closed alert must never reach pkexec; an answer of 0 runs it once before it
    // fails.
    EXPECT_EQ(pkexec.calls().size() - callsBefore, c.asked ? 1 : 0);
    // Whatever stopped the removal, the helper stays installed, on and showing Tokyo.
    EXPECT_TRUE(QFileInfo::exists(installedServer()));
    EXPECT_EQ(model->server(), tokyo);
    EXPECT_TRUE(model->isOn());
    EXPECT_EQ(model->lastError(), c.lastError);
}

// Only the two cases that reach pkexec set an error; stopping in the alert is silent.
INSTANTIATE_TEST_SUITE_P(Outcomes, HelperRemovalStops,
    ::testing::Values(RemovalCase { "CancelButton", 1, std::nullopt, false, std::nullopt },
        RemovalCase { "AlertClosed", std::nullopt, std::nullopt, false, std::nullopt },
        RemovalCase { "DismissedPrompt", 0, 126, true, TunnelModel::cancelledText },
        RemovalCase {
            "NotAuthorized", 0, 127, true, QStringLiteral("Error executing command as another user: Not authorized") }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelperInstallModel, RemovalWithoutTheShippedScriptDoesNothing)
{
    // Unlike the install test, this folder is never even created, so the uninstall script cannot
    // exist.
    resources = dir.filePath(QStringLiteral("empty-resources"));
    const auto model = makeModel();
    // removeHelper is awaited directly and must finish without throwing and without pkexec.
    runTask([&] { return model->removeHelper(TunnelModel::removePrompt); });
    EXPECT_TRUE(pkexec.calls().isEmpty());
    EXPECT_FALSE(model->busy());
}

// --- Update ---

TEST_F(HelperInstallModel, UpdatesAHelperWhoseScriptsDifferFromTheShippedOnes)
{
    {
        // The first model lives only in this block, so the next one starts afresh as a later
        // launch would.
        const auto first = makeModel();
        first->install(SampleProfile::json(), TunnelModel::installPrompt, true);
        ASSERT_TRUE(settled(*first));
    }
    const QString installedTunneld = helperDir + QStringLiteral("/bin/tunneld.sh");

    // Same scripts: nothing to do.
    auto model = makeModel();
    // The installed scripts equal the shipped ones, so no work starts and the count stays at the
    // install's one call.
    model->updateHelperIfNeeded();
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(pkexec.calls().size(), 1);

    // Overwriting the installed tunneld script makes the helper outdated.
    ASSERT_TRUE(TestFiles::write(installedTunneld, "#!/bin/bash\n# an older helper\n"));
    model->updateHelperIfNeeded();
    EXPECT_TRUE(model->busy());
    ASSERT_TRUE(settled(*model));
    // A second privileged call, the update, after which the installed script matches the shipped
    // one.
    EXPECT_EQ(pkexec.calls().size(), 2);
    EXPECT_EQ(TestFiles::read(installedTunneld), TestFiles::read(resources + QStringLiteral("/tunneld.sh")));
    // The switch position is the helper's: it was on and stays on, without being switched.
    EXPECT_TRUE(model->isOn());
    EXPECT_EQ(model->lastError(), std::nullopt);
}

TEST_F(HelperInstallModel, AnAppWithANewerEngineUpdatesTheHelper)
{
    {
        const auto first = makeModel();
        // Installed without switching on, so the update below has no switch position to keep.
        first->install(SampleProfile::json(), TunnelModel::installPrompt, false);
        ASSERT_TRUE(settled(*first));
    }
    const QString installedEngine = helperDir + QStringLiteral("/bin/sing-box");
    ASSERT_EQ(TestFiles::read(installedEngine), TestFiles::read(bundle.engine()));

    // Appending a line gives the bundle an engine whose bytes, and so whose digest, differ from
    // the installed one.
    const QByteArray newer = TestFiles::read(bundle.engine()) + "# a newer engine\n";
    ASSERT_TRUE(bundle.setEngine(newer));
    const auto model = makeModel();
    model->updateHelperIfNeeded();
    EXPECT_TRUE(model->busy());
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(pkexec.calls().size(), 2);
    EXPECT_EQ(TestFiles::read(installedEngine), newer);
    // The helper's install records what it put in the way the bundle does, which is all the next
    // launch compares.
    EXPECT_EQ(
        TestFiles::read(helperDir + QStringLiteral("/bin/sing-box.sha256")), TestFiles::read(bundle.engineDigest()));
    EXPECT_EQ(model->lastError(), std::nullopt);

    // Now the same: nothing more to do.
    model->updateHelperIfNeeded();
    // Installed and shipped digests now match, so a second check starts nothing.
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(pkexec.calls().size(), 2);
}

TEST_F(HelperInstallModel, NoUpdateWithoutAUsableCopy)
{
    {
        const auto first = makeModel();
        first->install(SampleProfile::json(), TunnelModel::installPrompt, true);
        ASSERT_TRUE(settled(*first));
    }
    // An outdated script alone would call for an update.
    ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/bin/tunneld.sh"), "older"));
    // The copy is replaced by JSON the model cannot use, so the update is skipped with no error
    // and no prompt.
    ASSERT_TRUE(TestFiles::write(stateDir + QStringLiteral("/profile.json"), "{\"version\":2}"));
    const auto model = makeModel();
    model->updateHelperIfNeeded();
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(pkexec.calls().size(), 1);
    EXPECT_EQ(model->lastError(), std::nullopt);
}

struct OutdatedCase
{
    const char* name;
    // Whether the bundle ships client-config.jq; the installed side always has it.
    bool shippedJq;
    std::optional<QByteArray> installedTunneld; // none: missing
    std::optional<QByteArray> shippedEngine; // none: a bundle built without it
    std::optional<QByteArray> shippedDigest; // the digest file beside it; none: missing
    // Contents of the installed digest file; none: missing.
    std::optional<QByteArray> installedDigest;
    // The result outdated() must give.
    bool outdated;
};

void PrintTo(const OutdatedCase& c, std::ostream* os)
{
    *os << c.name;
}

// A plain parameterised test with its own temporary folder, with no model or fixture.
class HelperFilesOutdated : public ::testing::TestWithParam<OutdatedCase>
{
};

TEST_P(HelperFilesOutdated, ComparesTheScriptsByteForByteAndTheEngineByItsDigest)
{
    const OutdatedCase& c = GetParam();
    QTemporaryDir dir;
    // Laid out like a bundle: the engine and its digest sit in libexec/skerrow beside share/skerrow.
    const QString shipped = dir.filePath(QStringLiteral("Skerrow/share/skerrow"));
    const QString bin = dir.filePath(QStringLiteral("bin"));
    // These asserts pin where HelperFiles looks for the engine and its digest: libexec/skerrow,
    // two levels above the shipped folder.
    ASSERT_EQ(HelperFiles::engine(shipped), dir.filePath(QStringLiteral("Skerrow/libexec/skerrow/sing-box")));
    ASSERT_EQ(
        HelperFiles::engineDigest(shipped), dir.filePath(QStringLiteral("Skerrow/libexec/skerrow/sing-box.sha256")));
    // The shipped tunneld is always v2; whether the installed one matches is up to the case.
    ASSERT_TRUE(TestFiles::write(shipped + QStringLiteral("/tunneld.sh"), "tunneld v2\n"));
    if (c.shippedJq) {
        ASSERT_TRUE(TestFiles::write(shipped + QStringLiteral("/client-config.jq"), "jq v2\n"));
    }
    // The installed jq always equals the shipped one whenever that is shipped.
    ASSERT_TRUE(TestFiles::write(bin + QStringLiteral("/client-config.jq"), "jq v2\n"));
    if (c.installedTunneld) {
        ASSERT_TRUE(TestFiles::write(bin + QStringLiteral("/tunneld.sh"), *c.installedTunneld));
    }
    if (c.shippedEngine) {
        ASSERT_TRUE(TestFiles::write(HelperFiles::engine(shipped), *c.shippedEngine));
    }
    if (c.shippedDigest) {
        ASSERT_TRUE(TestFiles::write(HelperFiles::engineDigest(shipped), *c.shippedDigest));
    }
    // The installed engine's bytes never match the shipped one's: only the digests decide.
    ASSERT_TRUE(TestFiles::write(bin + QStringLiteral("/sing-box"), "an installed engine\n"));
    if (c.installedDigest) {
        ASSERT_TRUE(TestFiles::write(bin + QStringLiteral("/sing-box.sha256"), *c.installedDigest));
    }
    EXPECT_EQ(HelperFiles::outdated(shipped, bin), c.outdated);
}

// A digest file's content: the SHA-256 of `engine` in lowercase hex and a newline.
QByteArray digestOf(const QByteArray& engine)
{
    // toHex turns the 32-byte hash into 64 lowercase hex characters, so with the newline a digest
    // file is 65 bytes.
    return QCryptographicHash::hash(engine, QCryptographicHash::Sha256).toHex() + '\n';
}

// v2 is the text of the shipped tunneld written in every case, so using it as installedTunneld
// makes the scripts match.
const QByteArray v2("tunneld v2\n");
const QByteArray engine1("engine 1\n");
const QByteArray engine2("engine 2\n");
// Both digests are computed once, before any test runs, from the two engine texts.
const QByteArray digest1 = digestOf(engine1);
const QByteArray digest2 = digestOf(engine2);

// ShippedMissingNeverUpdates gives false even with the installed tunneld absent, so a script the
// bundle lacks stops any update. The installed digest must equal the shipped file byte for byte:
// uppercase, no newline, doubled, CRLF and empty all count as outdated. A shipped digest of 40 hex
// characters, or of 64 'g' characters, counts as none, so the engine alone then never asks.
INSTANTIATE_TEST_SUITE_P(Cases, HelperFilesOutdated,
    ::testing::Values(OutdatedCase { "Same", true, v2, std::nullopt, std::nullopt, std::nullopt, false },
        OutdatedCase {
            "InstalledDiffers", true, QByteArray("tunneld v1\n"), std::nullopt, std::nullopt, std::nullopt, true },
        OutdatedCase { "InstalledMissing", true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true },
        OutdatedCase {
            "ShippedMissingNeverUpdates", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false },
        OutdatedCase { "SameEngine", true, v2, engine2, digest2, digest2, false },
        OutdatedCase { "NewerEngine", true, v2, engine2, digest2, digest1, true },
        OutdatedCase { "InstalledWithoutDigest", true, v2, engine2, digest2, std::nullopt, true },
        OutdatedCase { "InstalledDigestUppercase", true, v2, engine2, digest2, digest2.toUpper(), true },
        OutdatedCase { "InstalledDigestWithoutNewline", true, v2, engine2, digest2, digest2.chopped(1), true },
        OutdatedCase { "InstalledDigestTwice", true, v2, engine2, digest2, digest2 + digest2, true },
        OutdatedCase { "InstalledDigestWithCRLF", true, v2, engine2, digest2, digest2.chopped(1) + "\r\n", true },
        OutdatedCase { "InstalledDigestEmpty", true, v2, engine2, digest2, QByteArray(), true },
        // A bundle whose engine has no usable digest, or whose digest has no engine, asks for no
        // password on the engine's account, as one built without it does.
        OutdatedCase { "EngineWithoutDigest", true, v2, engine2, std::nullopt, digest1, false },
        OutdatedCase { "ShippedDigestMalformed", true, v2, engine2, digest2.left(40) + '\n', digest1, false },
        OutdatedCase { "ShippedDigestNotHex", true, v2, engine2, QByteArray(64, 'g') + '\n', digest1, false },
        OutdatedCase { "DigestWithoutEngine", true, v2, std::nullopt, digest2, digest1, false },
        OutdatedCase { "NoEngineShipped", true, v2, std::nullopt, std::nullopt, digest1, false },
        // The scripts come first: an outdated script updates whatever the engine's digests say.
        OutdatedCase { "ScriptOutdatedEngineSame", true, QByteArray("tunneld v1\n"), engine2, digest2, digest2, true }),
    [](const auto& info) { return std::string(info.param.name); });

// A program run from the build takes the build folder for its bundle: the engine it offers the
// helper is the one the build put in <build>/libexec/skerrow, never one beside the build or the
// source tree, where anybody may have put a file of that name.
TEST(HelperFilesInTheBuild, TheEngineIsLookedForInsideTheBuildFolder)
{
    // With SKERROW_RESOURCES unset, the check relies on Resources::root() resolving from the build
    // itself.
    qunsetenv("SKERROW_RESOURCES");
    // SKERROW_BUILD_DIR is set at compile time; cleanPath on both sides keeps stray slashes or dot
    // segments from failing the comparison.
    const QString build = QDir::cleanPath(QStringLiteral(SKERROW_BUILD_DIR));
    EXPECT_EQ(QDir::cleanPath(Resources::root()), build + QStringLiteral("/share/skerrow"));
    EXPECT_EQ(HelperFiles::engine(Resources::root()), build + QStringLiteral("/libexec/skerrow/sing-box"));
    EXPECT_EQ(HelperFiles::engineDigest(Resources::root()), build + QStringLiteral("/libexec/skerrow/sing-box.sha256"));
}

// What is not a regular file holds no digest, and is never waited on: a pipe in the bundle (which
// its user can write) or in the helper's folder would otherwise hold the launch up for good.
TEST(HelperFilesDigest, APipeOrAFolderIsNoDigest)
{
    QTemporaryDir dir;
    const QString shipped = dir.filePath(QStringLiteral("Skerrow/share/skerrow"));
    const QString bin = dir.filePath(QStringLiteral("bin"));
    // Every compared script is written the same on both sides, so only the engine's digests can
    // decide.
    for (const QString& name : HelperFiles::compared) {
        ASSERT_TRUE(TestFiles::write(shipped + QLatin1Char('/') + name, "script\n"));
        ASSERT_TRUE(TestFiles::write(bin + QLatin1Char('/') + name, "script\n"));
    }
    ASSERT_TRUE(TestFiles::write(HelperFiles::engine(shipped), engine2));
    const QString installedDigest = bin + QStringLiteral("/sing-box.sha256");

    // A pipe as the shipped digest counts as no digest, so the result is not outdated although the
    // installed digest differs.
    ASSERT_EQ(::mkfifo(QFile::encodeName(HelperFiles::engineDigest(shipped)).constData(), 0644), 0);
    ASSERT_TRUE(TestFiles::write(installedDigest, digest1));
    EXPECT_FALSE(HelperFiles::outdated(shipped, bin));

    // Now a valid shipped digest meets a pipe on the installed side, which counts as no digest
    // there and so as outdated.
    ASSERT_TRUE(QFile::remove(HelperFiles::engineDigest(shipped)));
    ASSERT_TRUE(TestFiles::write(HelperFiles::engineDigest(shipped), digest2));
    ASSERT_TRUE(QFile::remove(installedDigest));
    ASSERT_EQ(::mkfifo(QFile::encodeName(installedDigest).constData(), 0644), 0);
    EXPECT_TRUE(HelperFiles::outdated(shipped, bin));

    // A folder in the installed digest's place is treated the same as the pipe.
    ASSERT_TRUE(QFile::remove(installedDigest));
    ASSERT_TRUE(QDir().mkpath(installedDigest));
    EXPECT_TRUE(HelperFiles::outdated(shipped, bin));
}

// --- Migration from an earlier version ---

TEST_F(HelperInstallModel, MigratesALegacyHelperWithTheLegacyCopy)
{
    // A legacy helper and a legacy copy, with no current helper and no copy of the application's
    // own.
    ASSERT_TRUE(TestFiles::write(legacyHelperDir + QStringLiteral("/server.json"), "{}"));
    ASSERT_TRUE(TestFiles::write(legacyStateDir + QStringLiteral("/profile.json"), SampleProfile::json()));
    settings.sync();
    const auto model = makeModel();
    // An earlier message must be cleared by a successful migration.
    model->setLastError(QStringLiteral("an earlier message"));

    model->migrateLegacyHelperIfNeeded();
    EXPECT_TRUE(model->busy());
    ASSERT_TRUE(settled(*model));

    // Migrating takes one privileged call.
    EXPECT_EQ(pkexec.calls().size(), 1);
    EXPECT_EQ(copy(), SampleProfile::json());
    EXPECT_EQ(TestFiles::mode(stateDir + QStringLiteral("/profile.json")), 0600u);
    EXPECT_TRUE(QFileInfo::exists(installedServer()));
    // The copy now sits in the state folder with mode 0600 and the legacy state folder is gone.
    EXPECT_FALSE(QFileInfo::exists(legacyStateDir));
    EXPECT_EQ(model->lastError(), std::nullopt);
    // Migration installs without switching on.
    EXPECT_FALSE(model->isOn());
    EXPECT_EQ(model->server(), tokyo);
}

TEST_F(HelperInstallModel, MigrationPrefersTheApplicationsOwnCopy)
{
    ASSERT_TRUE(TestFiles::write(legacyHelperDir + QStringLiteral("/server.json"), "{}"));
    ASSERT_TRUE(TestFiles::write(legacyStateDir + QStringLiteral("/profile.json"), SampleProfile::json()));
    // With both copies present, the application's own Osaka copy must win over the legacy sample
    // one.
    ASSERT_TRUE(TestFiles::write(stateDir + QStringLiteral("/profile.json"), osaka()));
    const auto model = makeModel();
    model->migrateLegacyHelperIfNeeded();
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->server()->name, QStringLiteral("Osaka"));
}

struct MigrationSkipCase
{
    const char* name;
    // Whether a legacy helper's server.json exists.
    bool legacyHelper;
    // Whether a current helper is installed already.
    bool currentHelper;
    // Contents of the legacy copy; none: absent.
    std::optional<QByteArray> legacyCopy;
    // Text lastError() must hold afterwards.
    std::optional<QString> lastError;
};

void PrintTo(const MigrationSkipCase& c, std::ostream* os)
{
    *os << c.name;
}

class MigrationAsksNothing : public HelperModelFixture, public ::testing::WithParamInterface<MigrationSkipCase>
{
};

TEST_P(MigrationAsksNothing, WhenThereIsNothingToMigrateWith)
{
    const MigrationSkipCase& c = GetParam();
    if (c.legacyHelper) {
        ASSERT_TRUE(TestFiles::write(legacyHelperDir + QStringLiteral("/server.json"), "{}"));
    }
    if (c.currentHelper) {
        // The current helper's server file is written directly, the way an installed helper would
        // have it.
        ASSERT_TRUE(TestFiles::write(installedServer(), R"({"name":"Tokyo","server":"203.0.113.7","port":443})"));
    }
    if (c.legacyCopy) {
        ASSERT_TRUE(TestFiles::write(legacyStateDir + QStringLiteral("/profile.json"), *c.legacyCopy));
    }
    const auto model = makeModel();
    model->migrateLegacyHelperIfNeeded();
    // Every case returns at once with no prompt, so busy() is already false.
    EXPECT_FALSE(model->busy());
    EXPECT_TRUE(pkexec.calls().isEmpty());
    EXPECT_EQ(model->lastError(), c.lastError);
}

// Migration needs a legacy helper and no current one; lacking either it stays silent, while with
// no usable copy it asks the user to import, still without a prompt.
INSTANTIATE_TEST_SUITE_P(Cases, MigrationAsksNothing,
    ::testing::Values(MigrationSkipCase { "NoLegacyHelper", false, false, SampleProfile::json(), std::nullopt },
        MigrationSkipCase { "AlreadyMigrated", true, true, SampleProfile::json(), std::nullopt },
        MigrationSkipCase { "NoCopyAnywhere", true, false, std::nullopt, TunnelModel::migrationNeedsImportText },
        MigrationSkipCase {
            "LegacyCopyInvalid", true, false, QByteArray("{\"version\":1}"), TunnelModel::migrationNeedsImportText }),
    [](const auto& info) { return std::string(info.param.name); });

// --- For real, as root, without pkexec ---

TEST_F(HelperInstallModel, LiveRunnerInstallsAndUninstallsAsRootForReal)
{
    // The fixture's admin is replaced by the live runner, so the scripts run without pkexec, as
    // the empty call list below shows.
    admin = std::make_unique<Admin>(Admin::liveOptions());
    // The test can only pass when the process is already root.
    ASSERT_TRUE(Admin::liveOptions().alreadyRoot);
    const auto model = makeModel();

    model->install(SampleProfile::json(), TunnelModel::installPrompt, true);
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->lastError(), std::nullopt);
    EXPECT_TRUE(pkexec.calls().isEmpty());
    EXPECT_EQ(TestFiles::mode(helperDir + QStringLiteral("/profile.json")), 0600u);
    EXPECT_EQ(model->server(), tokyo);
    EXPECT_EQ(TestFiles::read(helperDir + QStringLiteral("/state/desired")), "smart\n");

    // Removal is awaited directly, with no alert, and must remove the helper folder.
    runTask([&] { return model->removeHelper(TunnelModel::removePrompt); });
    EXPECT_FALSE(QFileInfo::exists(helperDir));
    EXPECT_EQ(model->phase(), Phase::needsProfile());
    EXPECT_TRUE(pkexec.calls().isEmpty());
}
