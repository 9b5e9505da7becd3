#pragma once

#include <QStringList>

// The program's entry: one application object, the move into an Applications folder (unless a
// demonstration was asked for), this copy's claim to be the one that runs (or handing its links
// to the copy that does), then the model, the application and its event loop.
namespace TunnelMain {

// Runs the application; the process's exit status.
int run(int argc, char** argv);

// Some argument asks for a demonstration state ("--demo-state=<name>").
[[nodiscard]] bool demoRequested(const QStringList& arguments);

} // namespace TunnelMain
