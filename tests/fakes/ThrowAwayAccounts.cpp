/*
 * Accounts and groups are added with useradd, groupadd and gpasswd only when running as root with
 * SKERROW_PRIVATE_ACCOUNTS set to 1. Every name made is recorded, and the destructor deletes them
 * newest first. Each tool runs through run(), which turns a nonzero exit into a test failure
 * carrying the tool's output. Numbers come from a block derived from the process id by idRange(),
 * and runAs() runs a bash script under an account's ids.
 */
#include "fakes/ThrowAwayAccounts.h"

#include "support/ProcessResult.h"

#include <QDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

QString ThrowAwayAccounts::unavailableReason()
{
    if (::geteuid() != 0) {
        return QStringLiteral("accounts are added as root");
    }
    if (qEnvironmentVariable("SKERROW_PRIVATE_ACCOUNTS") != QLatin1String("1")) {
        return QStringLiteral("not run under with-accounts.sh, whose account database is the test's own");
    }
    return {};
}

ThrowAwayAccounts::~ThrowAwayAccounts()
{
    // userdel also removes an account's private group once no one else is in it.
    for (auto it = m_accounts.crbegin(); it != m_accounts.crend(); ++it) {
        // A failed userdel is reported by run() and the loop goes on with the rest.
        run(QStringLiteral("userdel"), { *it });
    }
    for (auto it = m_groups.crbegin(); it != m_groups.crend(); ++it) {
        // A private group recorded for an account may already be gone with its userdel; groupdel
        // on it would report a failure.
        if (::getgrnam(it->toLocal8Bit().constData()) != nullptr) {
            run(QStringLiteral("groupdel"), { *it });
        }
    }
}

std::optional<ThrowAwayAccounts::Account> ThrowAwayAccounts::addAccount(
    const QString& name, const QString& homes, const QString& group)
{
    // Refusing here keeps a test from changing the machine's own account database.
    if (!unavailableReason().isEmpty()) {
        ADD_FAILURE() << "an account added outside a database of the test's own";
        return std::nullopt;
    }
    const QString home = homes + QLatin1Char('/') + name;
    // Only the parent is made here; --create-home makes the home folder itself.
    if (!QDir().mkpath(homes)) {
        ADD_FAILURE() << "can't make " << homes.toStdString();
        return std::nullopt;
    }
    // No lastlog or faillog entry: those files are the machine's, outside the overlay.
    QStringList arguments { QStringLiteral("--no-log-init"), QStringLiteral("--create-home"),
        QStringLiteral("--home-dir"), home, QStringLiteral("--shell"), QStringLiteral("/bin/bash") };
    // With no group the account gets a private group of its own name, which is recorded for
    // removal; a named group becomes its primary group and is not recorded.
    arguments += group.isEmpty() ? QStringList { QStringLiteral("--user-group") }
                                 : QStringList { QStringLiteral("--no-user-group"), QStringLiteral("--gid"), group };
    if (!run(QStringLiteral("useradd"), idRange(true) + arguments + QStringList { name })) {
        return std::nullopt;
    }
    // Recorded before the lookup, so the destructor deletes the account even when the lookup below
    // fails.
    m_accounts.append(name);
    if (group.isEmpty()) {
        m_groups.append(name);
    }
    const passwd* pw = ::getpwnam(name.toLocal8Bit().constData());
    if (pw == nullptr) {
        ADD_FAILURE() << "useradd made no account " << name.toStdString();
        return std::nullopt;
    }
    return Account { name, pw->pw_uid, pw->pw_gid, home };
}

std::optional<gid_t> ThrowAwayAccounts::addGroup(const QString& name)
{
    if (!unavailableReason().isEmpty()) {
        ADD_FAILURE() << "a group added outside a database of the test's own";
        return std::nullopt;
    }
    if (!run(QStringLiteral("groupadd"), idRange(false) + QStringList { name })) {
        return std::nullopt;
    }
    m_groups.append(name);
    const group* gr = ::getgrnam(name.toLocal8Bit().constData());
    if (gr == nullptr) {
        ADD_FAILURE() << "groupadd made no group " << name.toStdString();
        return std::nullopt;
    }
    return gr->gr_gid;
}

bool ThrowAwayAccounts::join(const QString& account, const QString& group)
{
    // When accounts are unavailable this returns false without reporting a failure, unlike the add
    // methods.
    return unavailableReason().isEmpty() && run(QStringLiteral("gpasswd"), { QStringLiteral("--add"), account, group });
}

bool ThrowAwayAccounts::runAs(const Account& account, const QString& script, const QStringList& arguments)
{
    // The word after the script becomes $0 in bash, so `arguments` arrive as $1 onwards;
    // --init-groups gives the account's supplementary groups as well.
    return run(QStringLiteral("setpriv"),
        QStringList { QStringLiteral("--reuid=") + QString::number(account.uid),
            QStringLiteral("--regid=") + QString::number(account.gid), QStringLiteral("--init-groups"),
            QStringLiteral("--reset-env"), QStringLiteral("--"), QStringLiteral("/bin/bash"), QStringLiteral("-c"),
            script, QStringLiteral("as-") + account.name }
            + arguments);
}

QStringList ThrowAwayAccounts::idRange(bool accounts)
{
    // Tests side by side have databases of their own, but share the machine's files and
    // processes: numbers of this process's own keep an account of one test from owning another
    // test's files, or from running a process that userdel of another would wait for.
    const quint64 first = 100000 + quint64(::getpid()) * idsPerProcess;
    const quint64 last = first + idsPerProcess - 1;
    QStringList limits { QStringLiteral("-K"), QStringLiteral("GID_MIN=%1").arg(first), QStringLiteral("-K"),
        QStringLiteral("GID_MAX=%1").arg(last) };
    // groupadd takes only GID limits; useradd also makes a user id, so it needs both.
    if (accounts) {
        limits += { QStringLiteral("-K"), QStringLiteral("UID_MIN=%1").arg(first), QStringLiteral("-K"),
            QStringLiteral("UID_MAX=%1").arg(last) };
    }
    return limits;
}

bool ThrowAwayAccounts::run(const QString& program, const QStringList& arguments)
{
    const ProcessResult result = runProcess(program, arguments);
    // Any nonzero code is a failure, with the command line and its output in the message.
    if (result.code != 0) {
        ADD_FAILURE() << program.toStdString() << ' ' << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                      << result.output.toStdString();
        return false;
    }
    return true;
}
