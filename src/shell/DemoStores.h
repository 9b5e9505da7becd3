#pragma once

#include "platform/BuildInfo.h"

#include <QString>
#include <QTemporaryDir>

// A demonstration must never touch the user's real data: before anything opens a store, every
// place the application keeps something (the settings file, the state folder, the helper folder,
// caches, the login item) is pointed into one throwaway folder, and the keychain item is asked
// for under a service name of the demonstration's own. The folder goes with this object.
class DemoStores
{
public:
    // Makes the folder and points the store locations of this process into it.
    DemoStores();
    DemoStores(const DemoStores&) = delete;
    DemoStores& operator=(const DemoStores&) = delete;

    // The folder was made and the locations point into it; a demonstration must not run without.
    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] QString root() const { return m_dir.path(); }

    // The identity a demonstration runs under: the real one with an application id of its own,
    // from which the keychain service name and the session-bus name are made.
    [[nodiscard]] static BuildInfo identity(BuildInfo real);

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
};
