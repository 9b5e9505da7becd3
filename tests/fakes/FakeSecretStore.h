#pragma once

#include "provider/SecretStore.h"

#include <QStringList>

#include <optional>

// A secret store in memory. It answers at once and records each operation in order ("get",
// "set", "remove"); a test can make it refuse to store.
class FakeSecretStore : public SecretStore
{
public:
    std::optional<QString> secret;
    // set() throws a KeychainError and stores nothing.
    bool refuseSet = false;
    QStringList operations;

    QCoro::Task<std::optional<QString>> get() override;
    QCoro::Task<> set(QString secret) override;
    QCoro::Task<> remove() override;
};
