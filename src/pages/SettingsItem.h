#pragma once

#include <QString>

#include <optional>

// What one settings row does when clicked. Each is one operation of a model, or a page flag.
enum class SettingsAction {
    SwitchToFastestProtocol,
    ReplaceServer,
    ToggleKeep,
    SetUpNewServer,
    ChangeProfile,
    SetUpServer,
    ImportProfile,
    AddIPhone,
    ScanFromIPhone,
    Help,
    CheckForUpdates,
    ToggleOpenAtLogin,
    CopyDiagnostics,
    ToggleMore,
    Acknowledgements,
    RemoveHelper,
    Quit,
};

// One line of a settings tab: a row button, a note, or the divider.
struct SettingsItem
{
    enum class Kind { Row, Note, Divider };

    Kind kind = Kind::Row;
    // Stable per line ("settings.replaceServer"): the widget's object name, so a line keeps its
    // widget (and its hover) while the state around it changes.
    QString name;
    // A symbol name; empty for notes and the divider.
    QString icon;
    // The row's title or the note's text.
    QString text;
    bool checked = false;
    // Drawn in red instead of the usual colours (a destructive row).
    bool red = false;
    // Takes clicks; a disabled row stays in place, inert.
    bool enabled = true;
    // Rows only.
    std::optional<SettingsAction> action;

    friend bool operator==(const SettingsItem&, const SettingsItem&) = default;
};
