/*
 * Decodes one JSON object member by member while keeping a single success flag. Each required
 * reader calls its optional twin and turns absence into failure with a zero or empty default. Each
 * optional reader goes through member, which treats null like a missing key, and fails only on a
 * wrong type. Dates are seconds since 1970 held as doubles, and integers are accepted only when
 * the number is whole and exact.
 */
#include "platform/JsonReader.h"

#include <QVariant>

#include <algorithm>
#include <cmath>

JsonReader::JsonReader(QJsonObject object)
    : m_object(std::move(object))
{
}

JsonReader::JsonReader(const QJsonValue& value)
    : m_object(value.toObject())
    , m_ok(value.isObject())
{
}

std::optional<QJsonValue> JsonReader::member(QLatin1StringView key) const
{
    const QJsonValue value = m_object.value(key);
    // Null counts as absent, so an optional member written as null passes and a required one
    // fails.
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    return value;
}

QString JsonReader::string(QLatin1StringView key)
{
    auto value = optionalString(key);
    if (!value) {
        m_ok = false;
        return {};
    }
    return *value;
}

std::optional<QString> JsonReader::optionalString(QLatin1StringView key)
{
    const auto value = member(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isString()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toString();
}

bool JsonReader::boolean(QLatin1StringView key)
{
    auto value = optionalBoolean(key);
    if (!value) {
        m_ok = false;
        return false;
    }
    return *value;
}

std::optional<bool> JsonReader::optionalBoolean(QLatin1StringView key)
{
    const auto value = member(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isBool()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toBool();
}

qint64 JsonReader::integer(QLatin1StringView key)
{
    auto value = optionalInteger(key);
    if (!value) {
        m_ok = false;
        return 0;
    }
    return *value;
}

std::optional<qint64> JsonReader::optionalInteger(QLatin1StringView key)
{
    const auto value = member(key);
    if (!value) {
        return std::nullopt;
    }
    // A non-number or a fractional number fails the record and returns none.
    auto whole = wholeNumber(*value);
    if (!whole) {
        m_ok = false;
    }
    return whole;
}

double JsonReader::number(QLatin1StringView key)
{
    auto value = optionalNumber(key);
    if (!value) {
        m_ok = false;
        return 0;
    }
    return *value;
}

std::optional<double> JsonReader::optionalNumber(QLatin1StringView key)
{
    const auto value = member(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isDouble()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toDouble();
}

QDateTime JsonReader::date(QLatin1StringView key)
{
    const double seconds = number(key);
    // Returns a null QDateTime whenever the reader has failed, through this member or an earlier
    // one.
    return m_ok ? dateFromSeconds(seconds) : QDateTime();
}

std::optional<QDateTime> JsonReader::optionalDate(QLatin1StringView key)
{
    const auto seconds = optionalNumber(key);
    if (!seconds) {
        return std::nullopt;
    }
    // A wrong type has already failed the record inside optionalNumber.
    return dateFromSeconds(*seconds);
}

QJsonObject JsonReader::objectMember(QLatin1StringView key)
{
    auto value = optionalObject(key);
    if (!value) {
        m_ok = false;
        return {};
    }
    return *value;
}

std::optional<QJsonObject> JsonReader::optionalObject(QLatin1StringView key)
{
    const auto value = member(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isObject()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toObject();
}

QJsonArray JsonReader::array(QLatin1StringView key)
{
    const auto value = member(key);
    // There is no optional form: absent, null or not an array all fail.
    if (!value || !value->isArray()) {
        m_ok = false;
        return {};
    }
    return value->toArray();
}

QJsonValue JsonReader::dateValue(const QDateTime& date)
{
    // 1500 ms after the epoch becomes 1.5.
    return QJsonValue(static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime JsonReader::dateFromSeconds(double seconds)
{
    // Held to about ±3 million years so that the conversion to milliseconds cannot overflow.
    constexpr double limit = 1.0e14;
    // NaN and infinities become 0, the epoch; 1e14 s is 1e17 ms, well inside qint64. A value of
    // 1.5 rounds to 1500 ms.
    const double held = std::isfinite(seconds) ? std::clamp(seconds, -limit, limit) : 0.0;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(held * 1000.0)), Qt::UTC);
}

std::optional<qint64> JsonReader::wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // Qt keeps a whole number that fits 64 bits as an integer; anything else is a double.
    const QVariant variant = value.toVariant();
    // Taking the integer first keeps values beyond double precision exact.
    if (variant.typeId() == QMetaType::LongLong) {
        return variant.toLongLong();
    }
    const double number = value.toDouble();
    // A double passes only when finite, without fraction and under 9e15 in magnitude, a range
    // where every whole number is exact in a double: 3.0 gives 3, while 3.5 and 1e20 give none.
    if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e15) {
        return static_cast<qint64>(number);
    }
    return std::nullopt;
}

std::optional<QStringList> JsonReader::strings(const QJsonValue& value)
{
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        // One non-string element rejects the whole array; an empty array gives an empty list.
        if (!element.isString()) {
            return std::nullopt;
        }
        list.append(element.toString());
    }
    return list;
}
