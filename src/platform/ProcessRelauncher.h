#pragma once

#include "platform/Relauncher.h"

// The live hand-over: a detached shell waits until this process is gone, then replaces itself
// with the new program; quitting leaves the application's event loop.
class ProcessRelauncher : public Relauncher
{
public:
    bool startAfterExit(const QString& program) override;
    void quit() override;

    // The waiter's fixed script; the process id and the program are its arguments, never part
    // of its text.
    static const QString waitScript;
};
