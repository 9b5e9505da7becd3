/*
 * Checks whether the test runs with its own keyring and locks that keyring's login collection
 * through the Secret Service D-Bus API, using gdbus. Failures are reported as gtest assertions.
 */
#include "fakes/PrivateKeyring.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace PrivateKeyring {

QString unavailableReason()
{
    // Only the exact value "keyring" counts; an unset or different variable gives a reason to
    // skip.
    if (qgetenv("SKERROW_PRIVATE_KEYRING") == "keyring") {
        return {};
    }
    return QStringLiteral("needs the private keyring of tests/fakes/with-keyring.sh (run it through ctest)");
}

void lock()
{
    QProcess lock;
    lock.start(QStringLiteral("gdbus"),
        { QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
            QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
            QStringLiteral("org.freedesktop.Secret.Service.Lock"),
            QStringLiteral("['/org/freedesktop/secrets/collection/login']") });
    // A fatal assertion here returns from lock() only, but still marks the test as failed.
    ASSERT_TRUE(lock.waitForFinished(10000));
    // gdbus's stderr is added to the failure message.
    ASSERT_EQ(lock.exitCode(), 0) << lock.readAllStandardError().toStdString();
}

} // namespace PrivateKeyring
