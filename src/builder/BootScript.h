#pragma once

#include <QString>

// The shell script a new cloud instance receives as its user data: it names the server, sends
// all further output to the install log and runs the server installer.
namespace BootScript {

// The installer's own interpreter line, if any, is dropped: the script runs under bash.
QString make(const QString& serverName, const QString& installScript);

} // namespace BootScript
