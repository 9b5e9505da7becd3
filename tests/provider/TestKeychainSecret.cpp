#include "fakes/PrivateKeyring.h"
#include "platform/BuildInfo.h"
#include "provider/KeychainError.h"
#include "provider/KeychainSecret.h"
#include "support/RunTask.h"

#include <QCoroSignal>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

// Runs against a real GNOME keyring on a private session bus (tests/fakes/with-keyring.sh).
class KeychainSecretTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = PrivateKeyring::unavailableReason(); !why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
    }

    static std::optional<QString> get(KeychainSecret& store)
    {
        return runTask([&] { return store.get(); });
    }
    static bool contains(KeychainSecret& store)
    {
        return runTask([&] { return store.contains(); });
    }
    static void set(KeychainSecret& store, const QString& secret)
    {
        runTask([&] { return store.set(secret); });
    }
    static void remove(KeychainSecret& store)
    {
        runTask([&] { return store.remove(); });
    }

    KeychainSecret store { QStringLiteral("app.skerrow.test.vultr") };
};

TEST_F(KeychainSecretTest, TheDefaultItemIsTheApplicationsApiKey)
{
    BuildInfo info;
    info.applicationId = QStringLiteral("app.skerrow.Skerrow");
    const KeychainSecret defaults(KeychainSecret::serviceFor(info));
    EXPECT_EQ(defaults.service(), QStringLiteral("app.skerrow.Skerrow.vultr"));
    EXPECT_EQ(defaults.account(), QStringLiteral("api-key"));
}

TEST_F(KeychainSecretTest, NothingStoredReadsAsNone)
{
    EXPECT_EQ(get(store), std::nullopt);
    EXPECT_FALSE(contains(store));
    // Removing what is not there is no error.
    EXPECT_NO_THROW(remove(store));
    EXPECT_EQ(get(store), std::nullopt);
}

TEST_F(KeychainSecretTest, StoresReplacesAndRemovesTheSecret)
{
    set(store, QStringLiteral("FIRSTKEY1234"));
    EXPECT_EQ(get(store), QStringLiteral("FIRSTKEY1234"));
    EXPECT_TRUE(contains(store));

    set(store, QStringLiteral("SECONDKEY5678"));
    EXPECT_EQ(get(store), QStringLiteral("SECONDKEY5678"));

    remove(store);
    EXPECT_EQ(get(store), std::nullopt);
    EXPECT_FALSE(contains(store));
}

TEST_F(KeychainSecretTest, TheEmptyStringIsASecretToo)
{
    set(store, QString());
    EXPECT_EQ(get(store), QString());
    EXPECT_TRUE(contains(store));
}

TEST_F(KeychainSecretTest, TextIsKeptExactly)
{
    const QString secret = QStringLiteral("  ключ ✓ with spaces\tand\nlines  ");
    set(store, secret);
    EXPECT_EQ(get(store), secret);

    const QString markFirst = QChar(0xfeff) + QStringLiteral("KEY");
    set(store, markFirst);
    EXPECT_EQ(get(store), markFirst);
}

TEST_F(KeychainSecretTest, EachStoreSeesTheKeyringAfresh)
{
    // Nothing is cached: another holder's change is seen at the next call.
    KeychainSecret other(store.service());
    set(store, QStringLiteral("KEY"));
    EXPECT_EQ(get(other), QStringLiteral("KEY"));
    remove(other);
    EXPECT_EQ(get(store), std::nullopt);
}

TEST_F(KeychainSecretTest, OtherServicesAndAccountsAreLeftAlone)
{
    KeychainSecret otherAccount(store.service(), QStringLiteral("other-account"));
    KeychainSecret otherService(QStringLiteral("app.skerrow.other.vultr"));
    set(otherAccount, QStringLiteral("ACCOUNT"));
    set(otherService, QStringLiteral("SERVICE"));

    EXPECT_EQ(get(store), std::nullopt);
    EXPECT_FALSE(contains(store));
    set(store, QStringLiteral("MINE"));
    remove(store);

    EXPECT_EQ(get(otherAccount), QStringLiteral("ACCOUNT"));
    EXPECT_EQ(get(otherService), QStringLiteral("SERVICE"));
}

TEST_F(KeychainSecretTest, BytesThatAreNotUtf8ReadAsNoneButArePresent)
{
    auto write = [this]() -> QCoro::Task<> {
        auto* job = new QKeychain::WritePasswordJob(store.service());
        job->setKey(store.account());
        job->setBinaryData(QByteArray("\xff\xfe\xc3", 3));
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
    };
    runTask(write);
    EXPECT_EQ(get(store), std::nullopt);
    EXPECT_TRUE(contains(store));
}

TEST_F(KeychainSecretTest, ALockedKeyringReadsAsNoneButNotAsMissing)
{
    set(store, QStringLiteral("KEY"));
    // Locked, the keyring asks for its password; with no display the prompt fails, as when the
    // user dismisses it.
    PrivateKeyring::lock();

    EXPECT_EQ(get(store), std::nullopt);
    EXPECT_TRUE(contains(store));
}

// A locked keyring asks for its password before it stores anything. Its answer when that prompt
// is dismissed, and when it cannot be shown at all (as here, without a display), is the same
// refusal: the keyring library's AccessDenied, not a cancellation of the caller's. The store
// reports it, and nothing is stored.
TEST_F(KeychainSecretTest, ALockedKeyringRefusesTheWrite)
{
    PrivateKeyring::lock();
    try {
        set(store, QStringLiteral("KEY"));
        ADD_FAILURE() << "the locked keyring took the secret";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.code(), QKeychain::AccessDenied);
        EXPECT_FALSE(error.text().isEmpty());
    }
    EXPECT_FALSE(contains(store));
}

TEST_F(KeychainSecretTest, TheSecretIsNeverWrittenToAFileInTheClear)
{
    const QByteArray secret = "NEVER-IN-THE-CLEAR-31337";
    set(store, QString::fromLatin1(secret));
    ASSERT_EQ(get(store), QString::fromLatin1(secret));

    QDirIterator files(
        qEnvironmentVariable("HOME"), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    int looked = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            ++looked;
            EXPECT_FALSE(file.readAll().contains(secret)) << file.fileName().toStdString();
        }
    }
    // The keyring's own (encrypted) file is among them.
    EXPECT_GT(looked, 0);
}

namespace {

// Runs gdbus against the private session bus and gives its standard output.
QString gdbus(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("gdbus"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        ADD_FAILURE() << "gdbus " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST_F(KeychainSecretTest, AnItemTheKeyringReadsIsPresentWhateverElseItCarries)
{
    // A key the keyring hands out is stored, even when its item's schema is not the one the
    // keyring library writes (an item of an older version, or of another backend serving the
    // same bus): the search by attributes misses it, the library's own lookup does not.
    set(store, QStringLiteral("KEY"));
    const QString search = gdbus({ QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
        QStringLiteral("org.freedesktop.Secret.Service.SearchItems"),
        QStringLiteral("{'server': '%1', 'user': '%2'}").arg(store.service(), store.account()) });
    static const QRegularExpression pathPattern(QStringLiteral("'(/org/freedesktop/secrets/collection/[^']+)'"));
    const QRegularExpressionMatch item = pathPattern.match(search);
    ASSERT_TRUE(item.hasMatch()) << search.toStdString();
    gdbus({ QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"), item.captured(1),
        QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Set"),
        QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Attributes"),
        QStringLiteral("<{'server': '%1', 'user': '%2', 'type': 'plaintext', 'xdg:schema': 'org.example.Older'}>")
            .arg(store.service(), store.account()) });

    ASSERT_EQ(get(store), QStringLiteral("KEY"));
    EXPECT_TRUE(contains(store));
}
