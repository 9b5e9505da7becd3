/*
 * Runs the silence clock that decides when the tunnel is turned off for a silent server.
 */
#include "tunnel/SilentServerWatch.h"

bool SilentServerWatch::observe(bool serverAnswers, std::optional<bool> internetWorks, const QDateTime& now)
{
    if (serverAnswers || !internetWorks.value_or(false)) {
        silentSince.reset();
        return false;
    }
    if (!silentSince) {
        silentSince = now;
    }
    // Example: silence first seen at 10:00:00 and observed again at 10:01:00 gives 60000 ms, which
    // meets the limit and trips.
    return silentSince->msecsTo(now) >= std::chrono::milliseconds(limit).count();
}
