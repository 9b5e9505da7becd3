#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// A store for one secret string: the provider API key. The operations are asynchronous because
// the system's secret service answers over D-Bus and may show an unlock prompt; waiting for it
// must never freeze the user interface.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The secret, or none when there is none or it cannot be read.
    virtual QCoro::Task<std::optional<QString>> get() = 0;
    // Replaces the secret; throws when it could not be stored.
    virtual QCoro::Task<> set(QString secret) = 0;
    // Removes the secret; removing an absent secret is no error, and a failure is ignored.
    virtual QCoro::Task<> remove() = 0;
    // Whether a secret is stored. By default: whether get() gives one.
    virtual QCoro::Task<bool> contains();
};
