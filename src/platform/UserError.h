#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure whose text is written for the user and is shown exactly as it is ("That key isn't
// valid. Copy it again from Vultr."). Every error type whose text may reach the user derives
// from it. Any other exception is an internal failure: its what() is for developers ("cannot
// connect to host", "std::bad_alloc") and is never shown; where a failure is shown, the shower
// puts a text of its own in its place through shownText().
class UserError : public std::exception
{
public:
    explicit UserError(QString text);

    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] const char* what() const noexcept override { return m_utf8.constData(); }

    // What to show for `error`: a UserError's own text (unless empty), `fallback` for anything
    // else.
    //
    //     } catch (const std::exception& e) {
    //         setProblem(UserError::shownText(e, QStringLiteral("The server couldn't be set up.")));
    //     }
    [[nodiscard]] static QString shownText(const std::exception& error, const QString& fallback);

private:
    QString m_text;
    QByteArray m_utf8;
};
