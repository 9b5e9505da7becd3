#pragma once

#include "builder/BuildJob.h"
#include "builder/ManagedServer.h"

#include <QString>

#include <optional>

// The rules of the one server the application looks after: the record a finished build leaves,
// keeping a server through its replacement, and which server goes when one is released or
// replaced. The builder holds the record (published as `managed`, mirrored in "server.json") and
// carries out what these say.
namespace ManagedServers {

// The record of the server `job` built.
ManagedServer record(const BuildJob& job);

// `current` with keeping turned on or off, or none when that changes nothing (no server, or it
// already is as asked). Keeping is stored only as true; turning it off removes it.
std::optional<ManagedServer> withKeep(std::optional<ManagedServer> current, bool keep);

// The instance to delete when `released` is let go: none when it is kept and `evenIfKept` is
// false (it stays at the provider, unknown to the application from then on).
std::optional<QString> toDelete(const ManagedServer& released, bool evenIfKept);

// Whether the server `replacedID` goes once its replacement works: unless `old` is that very
// server and kept.
bool deletesReplaced(const std::optional<ManagedServer>& old, const QString& replacedID);

// The build replaces the managed server, which is kept.
bool replacingKept(const std::optional<QString>& replacing, const std::optional<ManagedServer>& managed);

} // namespace ManagedServers
