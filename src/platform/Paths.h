#pragma once

#include <QString>

// Where the application and its privileged helper keep their files on this system.
namespace Paths {

// The application's state folder: $XDG_DATA_HOME/Skerrow (default ~/.local/share/Skerrow).
// Its files hold secrets (the SSH key, the server profile), so whoever creates it makes it 0700.
QString stateDir();

// The helper's folder: /var/lib/skerrow, or $SKERROW_HELPER_DIR for whole-program tests.
// Inner layout: state/, run/, bin/, server.json.
QString helperDir();

// Folders of an earlier version, read once at launch and migrated.
QString legacyHelperDir();
QString legacyStateDir();

// The folder of the INI settings file: $XDG_CONFIG_HOME/Skerrow.
QString configDir();

// Creates `path` (and missing parents) with mode 0700 and tightens an existing one to 0700.
// Returns false when the folder cannot be made or is not a real folder of ours.
bool makePrivateDir(const QString& path);

} // namespace Paths
