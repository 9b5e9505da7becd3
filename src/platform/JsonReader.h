#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// Strict reading of one JSON object, the way every record of ours is decoded: a required member
// that is missing or of the wrong type fails the whole record; an optional member that is absent
// (or null) reads as absent, but one of the wrong type fails too; unknown members are ignored.
// Calls never throw; the record checks ok() once at the end.
//
//     JsonReader r(object);
//     Region region{r.string("id"), r.string("city"), r.string("testHost")};
//     if (!r.ok()) return std::nullopt;
class JsonReader
{
public:
    explicit JsonReader(QJsonObject object);
    // Reading a value that must be an object; anything else makes the reader fail at once.
    explicit JsonReader(const QJsonValue& value);

    [[nodiscard]] bool ok() const { return m_ok; }
    // Marks the record as failed, for checks the reader cannot express (a value out of range).
    void fail() { m_ok = false; }
    [[nodiscard]] const QJsonObject& object() const { return m_object; }

    QString string(QLatin1StringView key);
    std::optional<QString> optionalString(QLatin1StringView key);
    bool boolean(QLatin1StringView key);
    std::optional<bool> optionalBoolean(QLatin1StringView key);
    // Whole numbers only: 3.5, or a number beyond 64 bits, fails.
    qint64 integer(QLatin1StringView key);
    std::optional<qint64> optionalInteger(QLatin1StringView key);
    double number(QLatin1StringView key);
    std::optional<double> optionalNumber(QLatin1StringView key);
    // Seconds since 1 January 1970 UTC, with a fraction.
    QDateTime date(QLatin1StringView key);
    std::optional<QDateTime> optionalDate(QLatin1StringView key);
    QJsonObject objectMember(QLatin1StringView key);
    std::optional<QJsonObject> optionalObject(QLatin1StringView key);
    QJsonArray array(QLatin1StringView key);

    // The writing side of date(): seconds since 1970 as a JSON number with a fraction.
    static QJsonValue dateValue(const QDateTime& date);
    static QDateTime dateFromSeconds(double seconds);
    // A whole JSON number as a 64-bit integer, if it is one.
    static std::optional<qint64> wholeNumber(const QJsonValue& value);
    // An array whose every element is a string; anything else is none.
    static std::optional<QStringList> strings(const QJsonValue& value);

private:
    // The member when present and not null; absent otherwise.
    std::optional<QJsonValue> member(QLatin1StringView key) const;

    QJsonObject m_object;
    bool m_ok = true;
};
