// The application's check of a server profile, and the import from the clipboard, a hand-off
// link or a chosen file, installed through the helper's real scripts behind the stand-in pkexec.
#include "HelperModelFixture.h"

#include "handoff/Handoff.h"
#include "handoff/MacHandoffFlow.h"
#include "support/RunTask.h"
#include "tunnel/ServerProfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <functional>
#include <ostream>

#include <sys/stat.h>

namespace {

// QJsonObject::value returns a copy, so the nested hysteria2 object is taken out, changed and
// inserted back. Editing it in place would leave the profile unchanged.
QJsonObject withHysteria(QJsonObject profile, const std::function<void(QJsonObject&)>& change)
{
    QJsonObject hysteria = profile.value(QStringLiteral("hysteria2")).toObject();
    change(hysteria);
    profile.insert(QStringLiteral("hysteria2"), hysteria);
    return profile;
}

// The profile is taken by value, so the shared sample object stays untouched; the same holds for
// with().
QJsonObject without(QJsonObject profile, const char* member)
{
    profile.remove(QLatin1String(member));
    return profile;
}

QJsonObject with(QJsonObject profile, const char* member, const QJsonValue& value)
{
    profile.insert(QLatin1String(member), value);
    return profile;
}

// Replaces only the pin in the pinned sample, so each pin row differs from a valid profile in that
// one value.
QByteArray pinnedWith(const QJsonValue& pin)
{
    return SampleProfile::json(withHysteria(SampleProfile::pinned(),
        [&](QJsonObject& h) { h.insert(QStringLiteral("certificate_public_key_sha256"), pin); }));
}

// A valid profile padded with blanks (which JSON allows) to `size` bytes.
QByteArray paddedTo(qsizetype size)
{
    // Blanks are appended until the text is exactly `size` bytes, so `size` must be at least the
    // sample's length. With maxSize the profile is accepted, and with one byte more it is refused.
    QByteArray bytes = SampleProfile::json();
    bytes.append(QByteArray(size - bytes.size(), ' '));
    return bytes;
}

// `valid` is the expected result of ServerProfile::isValid on `data`.
struct ProfileCase
{
    const char* name;
    QByteArray data;
    bool valid;
};

void PrintTo(const ProfileCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class ProfileCheck : public ::testing::TestWithParam<ProfileCase>
{
};

TEST_P(ProfileCheck, AcceptsExactlyAUsableProfile)
{
    EXPECT_EQ(ServerProfile::isValid(GetParam().data), GetParam().valid);
}

// Pin rows: 43 or 45 characters are refused, and so is base64url. A 31-byte value is also refused
// although its base64 is 44 characters long (ceil(31/3)·4 = 44), so the decoded length must be
// checked as well. Version 1.0 passes as the number 1, while "1", 2 and true do not. Extra members
// are allowed.
INSTANTIATE_TEST_SUITE_P(Profiles, ProfileCheck,
    ::testing::Values(ProfileCase { "WithCertificate", SampleProfile::json(), true },
        ProfileCase { "WithPins", SampleProfile::json(SampleProfile::pinned()), true },
        ProfileCase { "VersionWrittenAsOnePointZero",
            R"({"version":1.0,"server":"a","reality":{},)"
            R"("hysteria2":{"certificate":"x"}})",
            true },
        ProfileCase { "LeadingBlankLine", "\n  " + SampleProfile::json() + "\n", true },
        ProfileCase {
            "ExtraMembers", SampleProfile::json(with(SampleProfile::object(), "future", QJsonArray { 1 })), true },
        // Missing members.
        ProfileCase { "NoVersion", SampleProfile::json(without(SampleProfile::object(), "version")), false },
        ProfileCase { "NoServer", SampleProfile::json(without(SampleProfile::object(), "server")), false },
        ProfileCase { "NoReality", SampleProfile::json(without(SampleProfile::object(), "reality")), false },
        ProfileCase { "NoHysteria2", SampleProfile::json(without(SampleProfile::object(), "hysteria2")), false },
        ProfileCase { "NoCertificateNorPin",
            SampleProfile::json(
                withHysteria(SampleProfile::object(), [](QJsonObject& h) { h.remove(QStringLiteral("certificate")); })),
            false },
        // Wrong types.
        ProfileCase { "VersionAsText", SampleProfile::json(with(SampleProfile::object(), "version", "1")), false },
        ProfileCase { "VersionTwo", SampleProfile::json(with(SampleProfile::object(), "version", 2)), false },
        ProfileCase { "VersionTrue", SampleProfile::json(with(SampleProfile::object(), "version", true)), false },
        ProfileCase { "ServerAsNumber", SampleProfile::json(with(SampleProfile::object(), "server", 7)), false },
        ProfileCase {
            "RealityAsList", SampleProfile::json(with(SampleProfile::object(), "reality", QJsonArray {})), false },
        ProfileCase { "Hysteria2AsText", SampleProfile::json(with(SampleProfile::object(), "hysteria2", "x")), false },
        ProfileCase { "CertificateAsNumber",
            SampleProfile::json(withHysteria(
                SampleProfile::object(), [](QJsonObject& h) { h.insert(QStringLiteral("certificate"), 5); })),
            false },
        // A certificate is only required to be text here; the helper checks that it is PEM.
        ProfileCase { "CertificateThatIsNoPEM",
            SampleProfile::json(withHysteria(SampleProfile::object(),
                [](QJsonObject& h) { h.insert(QStringLiteral("certificate"), QStringLiteral("hello")); })),
            true },
        // Pins.
        ProfileCase { "PinOf43Characters", pinnedWith(QString(43, QLatin1Char('A'))), false },
        ProfileCase { "PinOf45Characters", pinnedWith(QString(44, QLatin1Char('A')) + QLatin1Char('=')), false },
        ProfileCase { "PinOf31Bytes", pinnedWith(QString::fromLatin1(QByteArray(31, 'x').toBase64())), false },
        ProfileCase { "PinInBase64Url",
            pinnedWith(QStringLiteral("_-") + QString(41, QLatin1Char('A')) + QLatin1Char('=')), false },
        ProfileCase { "PinAsNumber", pinnedWith(QJsonValue(44)), false },
        // Size.
        ProfileCase { "AtTheSizeLimit", paddedTo(ServerProfile::maxSize), true },
        ProfileCase { "PastTheSizeLimit", paddedTo(ServerProfile::maxSize + 1), false },
        ProfileCase { "Huge", paddedTo(8 * 1024 * 1024), false },
        // Not JSON, or not an object.
        ProfileCase { "Empty", QByteArray(), false }, ProfileCase { "Null", "null", false },
        ProfileCase { "List", "[" + SampleProfile::json() + "]", false },
        ProfileCase { "Truncated", SampleProfile::json().chopped(1), false },
        ProfileCase { "Binary", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), false },
        ProfileCase { "TwoDocuments", SampleProfile::json() + SampleProfile::json(), false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServerProfileDemo, IsValidAndCarriedByAHandoffLink)
{
    // The demo profile must also come through a hand-off link's encode and decode still valid.
    EXPECT_TRUE(ServerProfile::isValid(ServerProfile::demo()));
    const QByteArray carried = Handoff::decode(Handoff::encode(ServerProfile::demo()));
    EXPECT_TRUE(ServerProfile::isValid(carried));
}

// --- The import ---

namespace {

class ProfileImport : public HelperModelFixture
{
protected:
    // The title the file chooser must show; several tests compare against it.
    QString chooserTitle = QStringLiteral("Choose a Skerrow server profile");

    QString file(const QString& name, const QByteArray& bytes)
    {
        // EXPECT rather than ASSERT, so the path is still returned and the test goes on to report
        // what happened.
        const QString path = dir.filePath(name);
        EXPECT_TRUE(TestFiles::write(path, bytes));
        return path;
    }
};

} // namespace

TEST_F(ProfileImport, AHandoffLinkOnTheClipboardGoesToTheReceiver)
{
    const auto model = makeModel();
    model->setShowHandoff(true);
    QSignalSpy received(&model->handoffIn(), &MacHandoffFlow::errorChanged);
    // The blanks around the link are trimmed, since the link alert still appears. Answer 0 is the
    // first button, "Use Link".
    clipboard.put(QStringLiteral("  skerrow://add?p=abc\n"));
    dialogs.answerNextAlert({ 0 });

    model->importProfile();

    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_EQ(dialogs.alerts().first().title, QStringLiteral("Use the server link on the clipboard?"));
    EXPECT_EQ(dialogs.alerts().first().text,
        QStringLiteral("It was copied from Skerrow on an iPhone (Add Mac… › Share Link)."));
    EXPECT_EQ(
        dialogs.alerts().first().buttons, QStringList({ QStringLiteral("Use Link"), QStringLiteral("Choose File…") }));
    // The receiver read the link (and refused it: it carries no profile).
    EXPECT_EQ(received.size(), 1);
    // "abc" carries no profile, so the hand-off receiver keeps an error and the hand-off view is
    // closed, with no chooser and no lasting busy state.
    EXPECT_TRUE(model->handoffIn().error().has_value());
    EXPECT_FALSE(model->showHandoff());
    EXPECT_TRUE(dialogs.choices().isEmpty());
    EXPECT_FALSE(model->busy());
}

TEST_F(ProfileImport, ChooseFileOnTheLinkAlertOpensTheChooser)
{
    const auto model = makeModel();
    clipboard.put(QStringLiteral("skerrow://add?p=abc"));
    // Answer 1, "Choose File…", goes to the chooser without passing the link to the receiver, so
    // neither the receiver nor the model has an error.
    dialogs.answerNextAlert({ 1 });

    model->importProfile();

    // The link is no profile, so no clipboard alert follows.
    EXPECT_EQ(dialogs.alerts().size(), 1);
    ASSERT_EQ(dialogs.choices().size(), 1);
    EXPECT_EQ(dialogs.choices().first().title, chooserTitle);
    EXPECT_EQ(dialogs.choices().first().nameFilter, QStringLiteral("JSON (*.json)"));
    EXPECT_EQ(model->handoffIn().error(), std::nullopt);
    EXPECT_EQ(model->lastError(), std::nullopt);
}

TEST_F(ProfileImport, ClosingAnAlertEndsTheImport)
{
    const auto model = makeModel();
    clipboard.put(QStringLiteral("skerrow://add?p=abc"));
    // No answer is queued, and each of these two imports stops after its one alert: there is no
    // chooser and no pkexec call.
    model->importProfile();
    clipboard.put(QString::fromUtf8(SampleProfile::json()));
    model->importProfile();
    EXPECT_EQ(dialogs.alerts().size(), 2);
    EXPECT_TRUE(dialogs.choices().isEmpty());
    EXPECT_TRUE(pkexec.calls().isEmpty());
}

TEST_F(ProfileImport, AProfileOnTheClipboardIsInstalledExactlyAndSwitchedOn)
{
    const auto model = makeModel();
    // Blank lines around the profile are installed byte for byte: copy() must equal `profile`
    // including its newlines.
    const QByteArray profile = "\n" + SampleProfile::json() + "\n";
    clipboard.put(QString::fromUtf8(profile));
    dialogs.answerNextAlert({ 0 });

    model->importProfile();

    ASSERT_EQ(dialogs.alerts().size(), 1);
    EXPECT_EQ(dialogs.alerts().first().title, QStringLiteral("Use the server profile on the clipboard?"));
    EXPECT_EQ(dialogs.alerts().first().text, QString());
    EXPECT_EQ(dialogs.alerts().first().buttons,
        QStringList({ QStringLiteral("Use Clipboard"), QStringLiteral("Choose File…") }));
    // Busy is already on when importProfile returns, because the install runs asynchronously until
    // settled().
    EXPECT_TRUE(model->busy());
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->lastError(), std::nullopt);
    EXPECT_EQ(copy(), profile);
    EXPECT_TRUE(model->isOn());
    EXPECT_EQ(model->server()->name, QStringLiteral("Tokyo"));
    EXPECT_TRUE(dialogs.choices().isEmpty());
}

TEST_F(ProfileImport, ChooseFileOnTheClipboardAlertInstallsTheFile)
{
    const auto model = makeModel();
    clipboard.put(QString::fromUtf8(SampleProfile::json()));
    dialogs.answerNextAlert({ 1 });
    const QByteArray pinned = SampleProfile::json(SampleProfile::pinned());
    // The clipboard profile is passed over for the chosen file, and the installed copy is the
    // pinned file's bytes.
    dialogs.answerNextChooser(file(QStringLiteral("pinned.json"), pinned));

    model->importProfile();

    ASSERT_EQ(dialogs.choices().size(), 1);
    EXPECT_EQ(dialogs.choices().first().title, chooserTitle);
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->lastError(), std::nullopt);
    EXPECT_EQ(copy(), pinned);
    EXPECT_TRUE(model->isOn());
}

struct FileCase
{
    const char* name;
    // Builds the chosen path inside the test's directory. An empty result stands for a cancelled
    // chooser.
    std::function<QString(const QString& dir)> make; // the chosen path
    // notAProfileText when the file was read but failed the check. nullopt when it could not be
    // read or nothing was chosen: the import then ends with no error shown.
    std::optional<QString> lastError;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImportRefusesAFile : public ProfileImport, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P(ImportRefusesAFile, AndInstallsNothing)
{
    const auto model = makeModel();
    // Plain text is neither a link nor a profile, so no alert appears and the chooser opens
    // straight away.
    clipboard.put(QStringLiteral("some text"));
    dialogs.answerNextChooser(GetParam().make(dir.path()));

    model->importProfile();

    EXPECT_TRUE(dialogs.alerts().isEmpty());
    EXPECT_EQ(dialogs.choices().size(), 1);
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->lastError(), GetParam().lastError);
    EXPECT_TRUE(pkexec.calls().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(installedServer()));
    EXPECT_FALSE(QFileInfo::exists(stateDir + QStringLiteral("/profile.json")));
}

QString writeFile(const QString& dir, const QByteArray& bytes)
{
    // A fixed name, so each case writes its own chosen.json into the fresh directory.
    const QString path = dir + QStringLiteral("/chosen.json");
    EXPECT_TRUE(TestFiles::write(path, bytes));
    return path;
}

// A 16 MiB file is refused as not a profile, with the same message as bad JSON. A missing path, a
// folder, a pipe and an empty choice all end the import silently.
INSTANTIATE_TEST_SUITE_P(Files, ImportRefusesAFile,
    ::testing::Values(
        FileCase { "NotJSON", [](const QString& d) { return writeFile(d, "hello"); }, TunnelModel::notAProfileText },
        FileCase { "WrongVersion",
            [](const QString& d) {
                return writeFile(d, SampleProfile::json(with(SampleProfile::object(), "version", 2)));
            },
            TunnelModel::notAProfileText },
        FileCase { "Huge", [](const QString& d) { return writeFile(d, paddedTo(16 * 1024 * 1024)); },
            TunnelModel::notAProfileText },
        FileCase { "Missing", [](const QString& d) { return d + QStringLiteral("/gone.json"); }, std::nullopt },
        FileCase { "Folder", [](const QString& d) { return d; }, std::nullopt },
        FileCase { "Pipe",
            [](const QString& d) {
                // Reading a pipe nobody writes would never end.
                const QString path = d + QStringLiteral("/pipe.json");
                ::mkfifo(QFile::encodeName(path).constData(), 0600);
                // The pipe is never written to, so the import must refuse it without reading it.
                return path;
            },
            std::nullopt },
        FileCase { "EmptyChoice", [](const QString&) { return QString(); }, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileImport, AProfileTheHelperRefusesShowsItsMessageAndInstallsNothing)
{
    const auto model = makeModel();
    // Port 0 passes the application's own check, which does not look at the port. The helper's
    // scripts refuse it, so their message is shown and nothing is installed.
    const QByteArray badPort = SampleProfile::json(with(SampleProfile::object(), "port", 0));
    dialogs.answerNextChooser(file(QStringLiteral("bad-port.json"), badPort));

    model->importProfile();
    ASSERT_TRUE(settled(*model));

    EXPECT_EQ(model->lastError(), QStringLiteral("The server profile has no valid port."));
    EXPECT_FALSE(QFileInfo::exists(installedServer()));
    EXPECT_FALSE(QFileInfo::exists(stateDir + QStringLiteral("/profile.json")));
    EXPECT_TRUE(strayFiles().isEmpty());
    // After the refusal the model is back to needing a profile, and strayFiles() shows no
    // leftovers.
    EXPECT_EQ(model->phase(), Phase::needsProfile());
}

TEST_F(ProfileImport, ALinkFromTheClipboardIsInstalledThroughTheHandoffReceiver)
{
    const auto model = makeModel();
    MacHandoffFlow& flow = model->handoffIn();
    QList<bool> busy;
    QObject::connect(model.get(), &TunnelModel::busyChanged, [&] { busy.append(model->busy()); });

    // A valid link with a trailing newline. Confirming it later turns busy on and off exactly
    // once.
    clipboard.put(Handoff::encode(ServerProfile::demo()) + QLatin1Char('\n'));
    dialogs.answerNextAlert({ 0 });
    model->importProfile();
    ASSERT_TRUE(flow.pending().has_value()) << flow.error().value_or(QString()).toStdString();

    // Allowed up to 30 s, because the install runs the helper's real scripts behind pkexec.
    runTask([&] { return flow.confirm(); }, std::chrono::seconds(30));
    EXPECT_EQ(flow.error(), std::nullopt);
    EXPECT_EQ(busy, QList<bool>({ true, false }));
    EXPECT_TRUE(model->isOn());
    EXPECT_EQ(model->server()->server, QStringLiteral("203.0.113.10"));
    EXPECT_TRUE(ServerProfile::isValid(copy()));
}

// --- The hand-off code ---

TEST_F(ProfileImport, HandoffCodeCarriesTheInstalledCopy)
{
    const auto model = makeModel();
    // With no installed copy there is no code.
    EXPECT_EQ(model->handoffCode(), std::nullopt);

    // Written straight into the state directory, which is where handoffCode reads from.
    ASSERT_TRUE(TestFiles::write(stateDir + QStringLiteral("/profile.json"), ServerProfile::demo()));
    const auto code = model->handoffCode();
    ASSERT_TRUE(code.has_value());
    EXPECT_TRUE(code->startsWith(QStringLiteral("skerrow://add?p=")));
    const QJsonObject carried = QJsonDocument::fromJson(Handoff::decode(*code)).object();
    EXPECT_EQ(carried.value(QStringLiteral("server")).toString(), QStringLiteral("203.0.113.10"));

    // A copy whose certificate cannot be pinned for the link gives none.
    ASSERT_TRUE(TestFiles::write(stateDir + QStringLiteral("/profile.json"), SampleProfile::json()));
    // The sample without pins cannot be carried by a link, so no code is given even though a copy
    // is installed.
    EXPECT_EQ(model->handoffCode(), std::nullopt);
}

TEST_F(ProfileImport, HandoffCodeInDemoModeIsTheBuiltInSample)
{
    const auto model = makeModel();
    // In demo mode the code comes from the built-in sample, even though nothing is installed.
    model->setDemo(true);
    const auto code = model->handoffCode();
    ASSERT_TRUE(code.has_value());
    EXPECT_TRUE(ServerProfile::isValid(Handoff::decode(*code)));
}
