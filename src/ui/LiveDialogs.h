#pragma once

#include "platform/Dialogs.h"

// Alerts as Qt message boxes and the file chooser as Qt's file dialog. Each call runs the dialog
// modally and returns when the user has answered. As with a desktop alert, Escape presses a
// button titled "Cancel"; an alert of several buttons without one can only be answered.
class LiveDialogs : public Dialogs
{
public:
    Answer alert(const Alert& alert) override;
    std::optional<QString> chooseFile(const QString& title, const QString& nameFilter) override;
};
