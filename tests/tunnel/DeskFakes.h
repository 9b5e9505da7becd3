#pragma once

#include "platform/Clipboard.h"
#include "platform/Dialogs.h"

#include <QList>
#include <QString>

#include <optional>

// Alerts answered in advance and a file chooser that gives a scripted path; both record what
// they were asked. An alert without a scripted answer is closed without a button.
class ScriptedDialogs : public Dialogs
{
public:
    QList<int> answers;
    QList<Alert> alerts;
    std::optional<QString> chosenFile;
    QStringList chooserTitles;
    QStringList chooserFilters;

    Answer alert(const Alert& alert) override
    {
        alerts.append(alert);
        Answer answer;
        if (!answers.isEmpty()) {
            answer.button = answers.takeFirst();
        }
        return answer;
    }

    std::optional<QString> chooseFile(const QString& title, const QString& nameFilter) override
    {
        chooserTitles.append(title);
        chooserFilters.append(nameFilter);
        return chosenFile;
    }
};

class TextClipboard : public Clipboard
{
public:
    std::optional<QString> contents;

    [[nodiscard]] std::optional<QString> text() const override { return contents; }
    void setText(const QString& text) override { contents = text; }
};
