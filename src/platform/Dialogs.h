#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Modal alerts and the file chooser. Models ask through this interface so that tests answer in
// advance; the live form shows Qt's message box and file dialog. Every call blocks until the user
// answers (a nested event loop in the live form), as a modal alert does.
class Dialogs
{
public:
    struct Alert
    {
        QString title;
        // The informative text under the title; none shows no second line.
        QString text;
        // In order; the first is the default button.
        QStringList buttons;
        // Shows a "Don't ask again" box when set; its text is this value.
        std::optional<QString> suppressionText;
    };

    struct Answer
    {
        // The index into Alert::buttons of the button pressed; -1 when the alert was closed
        // without one.
        int button = -1;
        // Whether the suppression box was ticked.
        bool suppressed = false;
    };

    virtual ~Dialogs() = default;

    virtual Answer alert(const Alert& alert) = 0;
    // Lets the user pick one existing file; `nameFilter` as Qt writes it ("JSON (*.json)").
    // Absent when the user cancels.
    virtual std::optional<QString> chooseFile(const QString& title, const QString& nameFilter) = 0;
};
