#pragma once

#include "platform/Dialogs.h"

#include <QList>

// Answers alerts and file choosers from answers queued in advance, and records what was asked.
// With no answer queued an alert is closed without a button and a chooser is cancelled.
class FakeDialogs : public Dialogs
{
public:
    struct Choice
    {
        QString title;
        QString nameFilter;
    };

    void answerNextAlert(Answer answer) { m_alertAnswers.append(answer); }
    void answerNextChooser(std::optional<QString> file) { m_chooserAnswers.append(std::move(file)); }

    Answer alert(const Alert& alert) override;
    std::optional<QString> chooseFile(const QString& title, const QString& nameFilter) override;

    [[nodiscard]] const QList<Alert>& alerts() const { return m_alerts; }
    [[nodiscard]] const QList<Choice>& choices() const { return m_choices; }

private:
    QList<Answer> m_alertAnswers;
    QList<std::optional<QString>> m_chooserAnswers;
    QList<Alert> m_alerts;
    QList<Choice> m_choices;
};
