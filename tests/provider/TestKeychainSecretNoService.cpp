#include "provider/KeychainError.h"
#include "provider/KeychainSecret.h"
#include "support/RunTask.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

// A desktop without a secret service (tests/fakes/with-keyring.sh --no-keyring): the store
// reports failure as a keyring failure and never falls back to a file.
class KeychainSecretNoService : public testing::Test
{
protected:
    void SetUp() override
    {
        if (qgetenv("SKERROW_PRIVATE_KEYRING") != "none") {
            GTEST_SKIP() << "needs the bare bus of tests/fakes/with-keyring.sh --no-keyring (run it through ctest)";
        }
    }

    KeychainSecret store { QStringLiteral("app.skerrow.test.vultr") };
};

TEST_F(KeychainSecretNoService, StoringFailsAndNothingIsWrittenToAFile)
{
    const QByteArray secret = "NO-SERVICE-SECRET-4242";
    try {
        runTask([&] { return store.set(QString::fromLatin1(secret)); });
        FAIL() << "stored without a secret service";
    } catch (const KeychainError& error) {
        EXPECT_NE(error.code(), 0);
        EXPECT_FALSE(QByteArray(error.what()).contains(secret));
    }

    QDirIterator files(
        qEnvironmentVariable("HOME"), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains(secret)) << file.fileName().toStdString();
        }
    }
}

TEST_F(KeychainSecretNoService, ReadingGivesNoneButDoesNotClaimTheKeyIsMissing)
{
    EXPECT_EQ(runTask([&] { return store.get(); }), std::nullopt);
    // Only the keyring saying "no such item" means missing; an unreachable keyring does not.
    EXPECT_TRUE(runTask([&] { return store.contains(); }));
    EXPECT_NO_THROW(runTask([&] { return store.remove(); }));
}
