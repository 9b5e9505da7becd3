/*
 * Each call records what was asked, then hands out the oldest queued answer, or a default Answer
 * or no file once the queue is empty.
 */
#include "fakes/FakeDialogs.h"

Dialogs::Answer FakeDialogs::alert(const Alert& alert)
{
    m_alerts.append(alert);
    return m_alertAnswers.isEmpty() ? Answer {} : m_alertAnswers.takeFirst();
}

std::optional<QString> FakeDialogs::chooseFile(const QString& title, const QString& nameFilter)
{
    m_choices.append({ title, nameFilter });
    return m_chooserAnswers.isEmpty() ? std::nullopt : m_chooserAnswers.takeFirst();
}
