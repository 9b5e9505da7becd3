/*
 * Keeps the user text together with a UTF-8 copy that what() returns, and picks the text to show
 * for any exception.
 */
#include "platform/UserError.h"

UserError::UserError(QString text)
    : m_text(std::move(text))
    , m_utf8(m_text.toUtf8())
{
}

QString UserError::shownText(const std::exception& error, const QString& fallback)
{
    const auto* shown = dynamic_cast<const UserError*>(&error);
    if (shown == nullptr || shown->text().isEmpty()) {
        return fallback;
    }
    return shown->text();
}
