/*
 * Activates the kept previous profile on the tunnel side when both exist. The result becomes an
 * outcome, and it is nothing whenever the token was cancelled.
 */
#include "builder/SwitchBack.h"

namespace SwitchBack {

QCoro::Task<Outcome> run(BuildHost::Weak host, BuildFiles files, CancelToken token)
{
    BuildHost* tunnel = host.get();
    if (!tunnel) {
        co_return Outcome::nothing;
    }
    // With no previous profile there is nothing to undo, and the result is switched.
    if (const auto previous = files.read(files.previousProfile())) {
        try {
            auto activating = tunnel->activate(*previous);
            co_await activating;
        } catch (...) {
            // A failure after cancellation counts as nothing, not as a refusal.
            co_return token.isCancelled() ? Outcome::nothing : Outcome::refused;
        }
    }
    co_return token.isCancelled() ? Outcome::nothing : Outcome::switched;
}

} // namespace SwitchBack
