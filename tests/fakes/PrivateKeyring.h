#pragma once

#include <QString>

// The private keyring that tests/fakes/with-keyring.sh runs a test program with: a GNOME keyring
// on a session bus of its own, unlocked, in a throwaway home.
namespace PrivateKeyring {

// Why this program has no private keyring (it was not run through with-keyring.sh, so the
// session's keyring may be the user's own); empty when it has one.
QString unavailableReason();
// Locks the keyring's login collection, as a locked session does: its next use asks for the
// password, and with no display that prompt fails as a dismissed one does.
void lock();

} // namespace PrivateKeyring
