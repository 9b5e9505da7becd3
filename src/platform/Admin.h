#pragma once

#include "platform/UserError.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

// Runs commands as the administrator (root) behind the system's password prompt: through pkexec
// with an argument list, so that no text of ours is ever read by a shell on the way; directly
// when the application already runs as root. Privileged commands run one at a time: a command
// asked for while another runs waits for it. Main thread only.
class Admin
{
public:
    // A privileged command that failed. The description is the command's own message (its
    // standard error joined to its output; our helper scripts write theirs for the user), shown
    // to the user as it is.
    class Failure : public UserError
    {
    public:
        explicit Failure(QString description)
            : UserError(std::move(description))
        {
        }
        [[nodiscard]] const QString& errorDescription() const { return text(); }
    };

    struct Options
    {
        // The program that asks for the password; found on PATH unless a path is given.
        QString pkexec = QStringLiteral("pkexec");
        // Run commands directly instead of through pkexec.
        bool alreadyRoot = false;
    };

    // The description of a failure without a message of its own.
    static const QString genericFailure;

    explicit Admin(Options options);
    ~Admin();
    Admin(const Admin&) = delete;
    Admin& operator=(const Admin&) = delete;

    // This process's own: pkexec on PATH, or directly when it runs as root.
    static Options liveOptions();

    // `word` as one shell word: in single quotes, each single quote written as '\''. For any
    // caller that must hand a path or name to a shell; commands run here need no quoting.
    static QString q(const QString& word);

    // Runs `command` (a program and its arguments, no shell) as root and returns when it has
    // finished. `prompt` says why rights are needed; pkexec's own dialog names the command
    // instead, so it reaches the user only where the system's prompt can show it. Throws
    // Cancelled when the user dismissed the password prompt, Failure for every other failure
    // (refused rights, no pkexec, a non-zero exit). May be awaited after the Admin is gone.
    QCoro::Task<> run(QStringList command, QString prompt);

private:
    struct Queue;
    Options m_options;
    std::shared_ptr<Queue> m_queue;
};
