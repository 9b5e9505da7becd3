#pragma once

#include "pages/SettingsItem.h"
#include "pages/SettingsState.h"
#include "tunnel/SettingsTab.h"

#include <QList>

// The lines of each settings tab, top to bottom, for a given state: the rows that act on that
// state and the notes that explain what is missing. Lines whose condition does not hold are
// left out.
namespace SettingsRows {

[[nodiscard]] QList<SettingsItem> build(SettingsTab tab, const SettingsState& state);

// The symbol of a tab's button.
[[nodiscard]] QString symbol(SettingsTab tab);

// The note under "Keep This Server" while the server is kept.
[[nodiscard]] const QString& keptNote();
// The note that stands for the rows a set-up in progress makes unavailable.
[[nodiscard]] const QString& setupOpenNote();

} // namespace SettingsRows
