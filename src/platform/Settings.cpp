/*
 * Wraps one QSettings in INI format at the given path and stores values as text: Booleans as the
 * words true and false, string lists as compact JSON arrays, and raw bytes as given. Reads report
 * an absent key as false, none or an empty list. Writes reach the file on sync() or when the
 * QSettings is destroyed.
 */
#include "platform/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QStandardPaths>

Settings::Settings(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

Settings::~Settings() = default;

QString Settings::defaultPath()
{
    // This is the same folder as Paths::configDir(), with the INI file name appended.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Skerrow/Skerrow.ini");
}

bool Settings::contains(const QString& key) const
{
    return m_settings->contains(key);
}

void Settings::remove(const QString& key)
{
    m_settings->remove(key);
}

bool Settings::boolean(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid()) {
        return false;
    }
    // Only the exact text "true" reads as true; "false", "1", "TRUE" and any other stored text
    // give false.
    const QString text = value.toString();
    return text == QLatin1String("true");
}

std::optional<QString> Settings::string(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

// Lists are stored as a JSON array in one text value: an INI file cannot otherwise tell an empty
// list from an absent key, nor a one-element list from a plain string.
QStringList Settings::stringList(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid()) {
        return {};
    }
    // Text that is not a JSON array gives an empty array(), and items that are not strings are
    // skipped, so ["a",1,"b"] yields a and b.
    const QByteArray bytes = value.toByteArray();
    QStringList list;
    const auto array = QJsonDocument::fromJson(bytes).array();
    for (const auto& item : array) {
        if (item.isString()) {
            list.append(item.toString());
        }
    }
    return list;
}

std::optional<QByteArray> Settings::data(const QString& key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toByteArray();
}

void Settings::setBoolean(const QString& key, bool value)
{
    // The value is stored as a word rather than a bool, so boolean() always compares the same
    // text.
    m_settings->setValue(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void Settings::setString(const QString& key, const QString& value)
{
    m_settings->setValue(key, value);
}

void Settings::setStringList(const QString& key, const QStringList& value)
{
    // An empty list is stored as "[]", so contains() still finds the key; ["a"] stays distinct
    // from the plain string a.
    m_settings->setValue(
        key, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact)));
}

void Settings::setData(const QString& key, const QByteArray& value)
{
    m_settings->setValue(key, value);
}

void Settings::sync()
{
    // Flushes pending changes to the file now rather than waiting for destruction.
    m_settings->sync();
}

QString Settings::filePath() const
{
    return m_settings->fileName();
}
