#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

// The user's persisted choices and flags under plain camelCase keys, stored as an INI file
// under $XDG_CONFIG_HOME/Skerrow/. Small structures are stored as compact JSON text.
// `contains` tells "never set" apart from "set to false or empty", which several rules need.
class Settings
{
public:
    // Opens (or later creates) the INI file at `filePath`; tests pass a temporary file.
    explicit Settings(const QString& filePath);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The live file: $XDG_CONFIG_HOME/Skerrow/Skerrow.ini.
    static QString defaultPath();

    [[nodiscard]] bool contains(const QString& key) const;
    void remove(const QString& key);

    // false when absent or not a Boolean.
    [[nodiscard]] bool boolean(const QString& key) const;
    [[nodiscard]] std::optional<QString> string(const QString& key) const;
    // empty when absent.
    [[nodiscard]] QStringList stringList(const QString& key) const;
    // The raw bytes stored by setData (JSON structures), or absent.
    [[nodiscard]] std::optional<QByteArray> data(const QString& key) const;

    void setBoolean(const QString& key, bool value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void setData(const QString& key, const QByteArray& value);

    // Writes pending changes to the file now (they are written on destruction anyway).
    void sync();

    [[nodiscard]] QString filePath() const;

private:
    std::unique_ptr<QSettings> m_settings;
};
