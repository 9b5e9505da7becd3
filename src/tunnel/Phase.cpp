/*
 * Builds the phases that carry a payload: each starts from its kind alone and fills only the
 * fields that kind reads, leaving the rest at their defaults so equality compares just the
 * payload.
 */
#include "tunnel/Phase.h"

Phase Phase::connected(int latencyMs, std::optional<QString> via)
{
    Phase phase(Kind::Connected);
    phase.m_latencyMs = latencyMs;
    phase.m_via = std::move(via);
    return phase;
}

Phase Phase::blockedByVPN(QString name)
{
    Phase phase(Kind::BlockedByVPN);
    phase.m_text = std::move(name);
    return phase;
}

Phase Phase::failed(QString message)
{
    Phase phase(Kind::Failed);
    phase.m_text = std::move(message);
    return phase;
}
