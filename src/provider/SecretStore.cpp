#include "provider/SecretStore.h"

// Default: fetches the secret through get() and reports only whether one came.
QCoro::Task<bool> SecretStore::contains()
{
    const std::optional<QString> secret = co_await get();
    co_return secret.has_value();
}
