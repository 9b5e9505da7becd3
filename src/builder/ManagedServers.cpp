/*
 * Pure rules over the managed-server record, with no state and no I/O: each function takes the
 * record or job it needs and returns a value for the builder to act on.
 */
#include "builder/ManagedServers.h"

namespace ManagedServers {

ManagedServer record(const BuildJob& job)
{
    ManagedServer server;
    server.instanceID = job.instanceID.value_or(QString());
    server.region = job.region.id;
    server.address = job.ip;
    return server;
}

std::optional<ManagedServer> withKeep(std::optional<ManagedServer> current, bool keep)
{
    if (!current || current->kept() == keep) {
        return std::nullopt;
    }
    // Turning keep off clears the member instead of storing false, so a record that is kept and
    // then released again compares equal to one that was never kept.
    current->keep = keep ? std::optional<bool>(true) : std::nullopt;
    return current;
}

std::optional<QString> toDelete(const ManagedServer& released, bool evenIfKept)
{
    if (released.kept() && !evenIfKept) {
        return std::nullopt;
    }
    return released.instanceID;
}

bool deletesReplaced(const std::optional<ManagedServer>& old, const QString& replacedID)
{
    return !(old && old->instanceID == replacedID && old->kept());
}

bool replacingKept(const std::optional<QString>& replacing, const std::optional<ManagedServer>& managed)
{
    return replacing && managed && *replacing == managed->instanceID && managed->kept();
}

} // namespace ManagedServers
