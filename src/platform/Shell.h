#pragma once

#include "platform/CancelToken.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

class Clock;

// Runs one command-line tool and hands back what it printed, without blocking the event loop.
// The tool is named by its path (never looked up in a search path) and gets its arguments as a
// list, never through a shell. Nothing here fails: a tool that cannot be started, is killed by a
// signal or outlives its time limit answers the empty text; one that exits, with any status,
// answers its whole standard output (its standard error is dropped).
namespace Shell {

// `clock` times the limit. Cancelling `token` stops the tool and throws Cancelled.
QCoro::Task<QString> output(
    QString path, QStringList arguments, std::chrono::milliseconds timeout, Clock& clock, CancelToken token = {});

// The tool's file exists and may be run.
bool isExecutable(const QString& path);

} // namespace Shell
