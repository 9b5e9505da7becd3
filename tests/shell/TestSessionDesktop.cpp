/*
 * Tests desktop-session actions against fake peers on the session bus: StandInCopy owns the
 * application's bus name and answers Quit, StandInFileManager exports ShowItems, and OpenedUrls
 * catches file URLs handed to QDesktopServices. Each fake opens a named bus connection of its own,
 * so the code under test sees it as a separate peer, and disconnects it in its destructor. The
 * fixture skips every test when no session bus is connected. The tests check that quitting other
 * copies waits for the name to be released and sends nothing to the caller's own connection. They
 * also check that reveal prefers the file manager and otherwise opens the parent folder, and that
 * launch and trash act on a bundle folder.
 */
#include "fakes/TestBundle.h"
#include "shell/FileReveal.h"
#include "shell/OtherCopies.h"
#include "shell/SessionDesktop.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The same string serves as the bus name that copies own and as the D-Bus interface name the fakes
// declare.
const QString appId = QStringLiteral("app.skerrow.Skerrow");

// Another running copy as the single-instance service shows it, on a connection of its own.
class StandInCopy : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.skerrow.Skerrow")
public:
    // A connection made under its own name gets a unique bus name different from sessionBus(), so
    // the code under test cannot mistake this copy for itself.
    explicit StandInCopy(QString connectionName)
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
    }
    ~StandInCopy() override { QDBusConnection::disconnectFromBus(bus.name()); }

    bool serve()
    {
        // Both must succeed; because of the short-circuit, the name is not taken when registering
        // the object fails.
        return bus.registerObject(QStringLiteral("/"), this, QDBusConnection::ExportAllSlots)
            && bus.registerService(appId);
    }

    QDBusConnection bus;
    // Setting this to false makes Quit count the call but keep the name, like a copy that ignores
    // the request.
    bool obeys = true;
    int quits = 0;

public Q_SLOTS:
    // ExportAllSlots makes this slot a D-Bus method. It counts every call and releases the name
    // only while obeys is true, which is what the waiting side watches for.
    void Quit()
    {
        ++quits;
        if (obeys) {
            bus.unregisterService(appId);
        }
    }
};

class StandInFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    StandInFileManager()
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fileManager")))
    {
    }
    ~StandInFileManager() override { QDBusConnection::disconnectFromBus(bus.name()); }

    bool serve()
    {
        return bus.registerObject(
                   QStringLiteral("/org/freedesktop/FileManager1"), this, QDBusConnection::ExportAllSlots)
            && bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }

    QDBusConnection bus;
    QList<QStringList> shown;

public Q_SLOTS:
    // Keeps one entry per call with that call's URI list; the second argument is ignored.
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

// Catches folders the desktop would open.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    // While this object exists, file: URLs passed to QDesktopServices go to open() instead of the
    // desktop; the destructor removes the handler.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

class SessionDesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no private session bus";
        }
    }

    // Asks the bus daemon whether any connection currently owns appId.
    static bool nameOwned() { return QDBusConnection::sessionBus().interface()->isServiceRegistered(appId).value(); }
};

TEST_F(SessionDesktopTest, AnotherCopyIsAskedToQuitByItsNameAndWaitedFor)
{
    StandInCopy other(QStringLiteral("other"));
    ASSERT_TRUE(other.serve());
    ASSERT_TRUE(nameOwned());
    // quitOtherCopies sends Quit and waits; because the copy releases the name inside Quit, the
    // name is free once the call returns.
    SessionDesktop(appId).quitOtherCopies();
    EXPECT_EQ(other.quits, 1);
    EXPECT_FALSE(nameOwned());
}

TEST_F(SessionDesktopTest, ACopyThatStaysIsLeftRunningAfterTheWait)
{
    StandInCopy other(QStringLiteral("stubborn"));
    other.obeys = false;
    ASSERT_TRUE(other.serve());
    // With a 300 ms bound, one Quit is still sent, and the call returns with the name still held
    // by the copy that ignored it.
    OtherCopies::quit(QDBusConnection::sessionBus(), appId, 300ms);
    EXPECT_EQ(other.quits, 1);
    EXPECT_TRUE(nameOwned());
}

TEST_F(SessionDesktopTest, ThisProcessIsNeverAskedNorIsANameNobodyHolds)
{
    // With no owner of the name, this has to return without calling anyone.
    OtherCopies::quit(QDBusConnection::sessionBus(), appId, 300ms);

    // This process's own connection holding the name: nothing is sent to it.
    StandInCopy self(QStringLiteral("self"));
    ASSERT_TRUE(self.serve());
    // The connection passed in is the owner itself, so the call must recognise itself as the owner
    // and send no Quit.
    OtherCopies::quit(self.bus, appId, 300ms);
    EXPECT_EQ(self.quits, 0);
    EXPECT_TRUE(nameOwned());
}

TEST_F(SessionDesktopTest, RevealAsksTheFileManagerToShowTheItem)
{
    StandInFileManager fileManager;
    ASSERT_TRUE(fileManager.serve());
    OpenedUrls opened;
    // The space in the path checks percent-encoding: it must reach the file manager as %20.
    const QString path = QStringLiteral("/Applications/Skerrow Beta");
    SessionDesktop(appId).reveal(path);
    ASSERT_EQ(fileManager.shown.size(), 1);
    EXPECT_EQ(fileManager.shown[0], QStringList { QStringLiteral("file:///Applications/Skerrow%20Beta") });
    // No URL was opened, so the folder fallback was not used once the file manager answered.
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST_F(SessionDesktopTest, WithoutAFileManagerTheFolderIsOpened)
{
    // No file manager is registered in this test, so showItem reports false within its 1 s bound.
    EXPECT_FALSE(FileReveal::showItem(QDBusConnection::sessionBus(), QStringLiteral("/tmp/x"), 1s));
    OpenedUrls opened;
    SessionDesktop(appId).reveal(QStringLiteral("/Applications/Skerrow"));
    // The fallback opens the parent folder: "/Applications/Skerrow" gives "/Applications".
    EXPECT_EQ(opened.urls, QList<QUrl> { QUrl::fromLocalFile(QStringLiteral("/Applications")) });
    SessionDesktop(appId).openFolder(QStringLiteral("/home/user/Applications"));
    // openFolder goes through the same URL handler, adding a second URL.
    EXPECT_EQ(opened.urls.size(), 2);
}

TEST_F(SessionDesktopTest, LaunchStartsTheBundlesProgram)
{
    QTemporaryDir root;
    const QString bundle = root.filePath(QStringLiteral("Skerrow"));
    ASSERT_TRUE(TestBundle::make(bundle));
    // The bundle's program is a shell script that writes "started" into its working directory.
    ASSERT_TRUE(TestFiles::write(bundle + QStringLiteral("/bin/skerrow"), "#!/bin/sh\necho started > started\n"));
    ASSERT_TRUE(QFile::setPermissions(bundle + QStringLiteral("/bin/skerrow"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    EXPECT_TRUE(SessionDesktop(appId).launch(bundle));
    // The file appears inside the bundle folder, which shows the program was run with the bundle
    // as its working directory. The wait is up to 10 s because launch returns before the script
    // runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(bundle + QStringLiteral("/started")); }, 10000));
    // A bundle folder that does not exist makes launch return false.
    EXPECT_FALSE(SessionDesktop(appId).launch(root.filePath(QStringLiteral("Missing"))));
}

TEST_F(SessionDesktopTest, TrashIsTheFreedesktopTrash)
{
    TempHome home;
    // The work folder lies inside the temporary home, so trashing uses that home's
    // .local/share/Trash.
    QTemporaryDir root(home.file(QStringLiteral("work-XXXXXX")));
    const QString bundle = root.filePath(QStringLiteral("Skerrow"));
    ASSERT_TRUE(TestBundle::make(bundle));
    EXPECT_TRUE(SessionDesktop(appId).trash(bundle));
    EXPECT_FALSE(QFileInfo::exists(bundle));
    const QStringList trashed
        = QDir(home.file(QStringLiteral(".local/share/Trash/files"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The trashed folder keeps its name under Trash/files.
    EXPECT_EQ(trashed, QStringList { QStringLiteral("Skerrow") });
}

} // namespace

#include "TestSessionDesktop.moc"
