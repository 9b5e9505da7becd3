#include "fakes/FakeSecretStore.h"

#include "provider/KeychainError.h"

#include <qt6keychain/keychain.h>

QCoro::Task<std::optional<QString>> FakeSecretStore::get()
{
    operations.append(QStringLiteral("get"));
    // A copy: QCoro moves from whatever lvalue is given to co_return.
    const std::optional<QString> stored = secret;
    co_return stored;
}

QCoro::Task<> FakeSecretStore::set(QString value)
{
    operations.append(QStringLiteral("set"));
    if (refuseSet) {
        // What the keyring library reports when its unlock prompt is dismissed or cannot be shown.
        throw KeychainError(QKeychain::AccessDenied);
    }
    secret = std::move(value);
    co_return;
}

QCoro::Task<> FakeSecretStore::remove()
{
    operations.append(QStringLiteral("remove"));
    secret.reset();
    co_return;
}
