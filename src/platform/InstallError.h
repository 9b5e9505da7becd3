#pragma once

#include <QString>

#include <stdexcept>

// A copy, move or replace of a bundle that did not happen. `message` is user text: it says what
// could not be done, with the system's reason.
class InstallError : public std::runtime_error
{
public:
    explicit InstallError(QString message)
        : std::runtime_error(message.toStdString())
        , m_message(std::move(message))
    {
    }

    [[nodiscard]] const QString& message() const { return m_message; }

private:
    QString m_message;
};
