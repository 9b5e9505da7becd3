#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// How a program that a test ran to its end finished: its exit code (-1 when it could not start,
// crashed or hung for a minute) and everything it printed, both channels merged.
struct ProcessResult
{
    int code = -1;
    QString output;
};

// Runs `program` with `input` on its standard input and waits for it to end.
ProcessResult runProcess(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), const QByteArray& input = {});
