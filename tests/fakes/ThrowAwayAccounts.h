#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

// Real accounts and groups, added to the account database with useradd and groupadd for one test
// and removed again when the object goes. Only under tests/fakes/with-accounts.sh, where that
// database is an overlay of the test's own that vanishes with it even when the test dies; tests
// skip with unavailableReason() elsewhere, so that no test changes the machine's accounts.
class ThrowAwayAccounts
{
public:
    struct Account
    {
        QString name;
        uid_t uid = 0;
        gid_t gid = 0; // its primary group
        QString home;
    };

    // Why accounts cannot be added here; empty when they can.
    static QString unavailableReason();

    ThrowAwayAccounts() = default;
    ~ThrowAwayAccounts();
    ThrowAwayAccounts(const ThrowAwayAccounts&) = delete;
    ThrowAwayAccounts& operator=(const ThrowAwayAccounts&) = delete;

    // An account with its home made in `homes`, whose primary group is `group`, or a new group of
    // its own name (the private group that useradd gives every account on Debian) when empty.
    // Failures are reported to the running test, and give nothing.
    std::optional<Account> addAccount(const QString& name, const QString& homes, const QString& group = {});
    // A group that no account is in.
    std::optional<gid_t> addGroup(const QString& name);
    // Lists `account` as a member of `group`, as `gpasswd -a` does.
    bool join(const QString& account, const QString& group);

    // Runs `script` with bash as `account` (its own groups, none of root's rights), with the
    // further arguments as $1, $2, ...; true when it exited with 0.
    static bool runAs(const Account& account, const QString& script, const QStringList& arguments = {});

private:
    static constexpr int idsPerProcess = 16;

    // useradd's and groupadd's options that draw new numbers from this process's own range.
    static QStringList idRange(bool accounts);
    static bool run(const QString& program, const QStringList& arguments);

    QStringList m_accounts;
    QStringList m_groups;
};
