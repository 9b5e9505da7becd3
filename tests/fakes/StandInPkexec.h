#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <utility>

// Puts the stand-in pkexec (tests/fakes/bin/pkexec) first on this process's PATH for the life of
// the object and records every call. By default it runs the command it was given, with the
// test's own rights and environment; exitWith() makes it end as the real one does when the user
// dismisses the dialog (126) or is not authorized (127).
class StandInPkexec
{
public:
    StandInPkexec();
    ~StandInPkexec();
    StandInPkexec(const StandInPkexec&) = delete;
    StandInPkexec& operator=(const StandInPkexec&) = delete;

    // Ends every later call with `code` without running the command; none runs it again.
    void exitWith(std::optional<int> code);
    // Sets a variable for the commands run through it (they inherit this process's environment).
    void setEnv(const QByteArray& name, const QString& value);

    // The arguments of every call so far, in order.
    [[nodiscard]] QList<QStringList> calls() const;

private:
    void save(const QByteArray& name);

    QTemporaryDir m_dir;
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};
