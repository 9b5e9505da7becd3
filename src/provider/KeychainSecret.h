#pragma once

#include "provider/SecretStore.h"

struct BuildInfo;

// SecretStore over the desktop's secret service (through QtKeychain): one item addressed by a
// service and an account. Nothing is kept in memory, so a secret changed or removed outside the
// application is seen at the next call. When no secret service answers, nothing is stored
// anywhere else: QtKeychain's plaintext fallback stays off.
class KeychainSecret : public SecretStore
{
public:
    // The application id followed by ".vultr".
    [[nodiscard]] static QString serviceFor(const BuildInfo& info);

    explicit KeychainSecret(QString service, QString account = QStringLiteral("api-key"));

    [[nodiscard]] const QString& service() const { return m_service; }
    [[nodiscard]] const QString& account() const { return m_account; }

    // None also when the keyring fails or the stored bytes are not UTF-8.
    QCoro::Task<std::optional<QString>> get() override;
    // Removes any item first and then adds a fresh one, so a failed add leaves none. Throws
    // KeychainError when the add fails.
    QCoro::Task<> set(QString secret) override;
    QCoro::Task<> remove() override;
    // Asks by attributes first, so a locked keyring holding the item is neither unlocked nor
    // prompted for; a search that finds nothing is confirmed by the keyring library. False
    // only when the keyring says there is no such item; any other failure counts as present, so
    // a locked or unreachable keyring never looks like a missing key.
    QCoro::Task<bool> contains() override;

private:
    QString m_service;
    QString m_account;
};
