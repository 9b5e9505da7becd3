#pragma once

#include <QString>

#include <optional>

// Whether the application opens when the user logs in: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/skerrow.desktop) that starts this program. The desktop's own
// settings may switch the entry off inside the file; that counts as not enabled.
class LoginItem
{
public:
    // `file`: the autostart entry; `program`: the absolute path of the program it starts.
    LoginItem(QString file, QString program);

    // The entry of the user logged in now, starting the running program.
    static QString liveFile();
    static QString liveProgram();

    [[nodiscard]] const QString& file() const { return m_file; }

    // An entry exists and the desktop has not switched it off (Hidden, or GNOME's
    // X-GNOME-Autostart-enabled=false).
    [[nodiscard]] bool enabled() const;

    // Writes (on) or removes (off) the entry. Gives the reason as user text when that failed;
    // none on success, also when there was nothing to remove.
    std::optional<QString> setEnabled(bool on);

    // `program` as the Exec value of a desktop entry: quoted, with the characters the format
    // reserves escaped, so that any path starts exactly that program and nothing else.
    static QString execValue(const QString& program);

private:
    QString m_file;
    QString m_program;
};
