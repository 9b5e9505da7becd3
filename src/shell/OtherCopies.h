#pragma once

#include <QString>

#include <chrono>

class QDBusConnection;

// Other running copies of the application, as the single-instance service knows them: the copy
// that runs owns the session-bus name equal to the application id and serves Quit() on the
// object path "/". They are found by that name, never by process name.
namespace OtherCopies {

extern const QString objectPath; // "/"

// Asks the copy that owns `applicationId` on `bus` to quit, unless that copy is this process,
// then waits up to `wait` for it to let go of the name; a copy still running then is left
// running. Without a bus there is no other copy to ask.
void quit(
    const QDBusConnection& bus, const QString& applicationId, std::chrono::milliseconds wait = std::chrono::seconds(5));

} // namespace OtherCopies
