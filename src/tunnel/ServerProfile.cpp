/*
 * Checks, mines and supplies server profiles kept as raw JSON bytes. isValid checks only the shape
 * its declaration lists, secrets pulls the credential strings out so diagnostics can strip them,
 * and demo returns a fixed built-in profile. None of them changes the bytes.
 */
#include "tunnel/ServerProfile.h"

#include "handoff/Handoff.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ServerProfile {

bool isValid(const QByteArray& data)
{
    // The size test comes first, so an oversized input is rejected before any parsing.
    if (data.size() > maxSize) {
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    const QJsonObject profile = document.object();
    const QJsonValue version = profile.value(QLatin1String("version"));
    // JSON numbers are read as doubles, so 1 and 1.0 both pass while the text "1" or the number 2
    // fail.
    if (!version.isDouble() || version.toDouble() != 1.0) {
        return false;
    }
    if (!profile.value(QLatin1String("server")).isString() || !profile.value(QLatin1String("reality")).isObject()) {
        return false;
    }
    const QJsonValue hysteria = profile.value(QLatin1String("hysteria2"));
    if (!hysteria.isObject()) {
        return false;
    }
    const QJsonObject settings = hysteria.toObject();
    // Either certificate text or a pin is enough; the pin's form is checked by
    // Handoff::isSHA256Base64, while the certificate text is not examined here.
    return settings.value(QLatin1String("certificate")).isString()
        || Handoff::isSHA256Base64(settings.value(QLatin1String("certificate_public_key_sha256")));
}

QStringList secrets(const QByteArray& data)
{
    // Parse errors are ignored here: text that is not a JSON object yields an empty object and so
    // no secrets.
    const QJsonObject profile = QJsonDocument::fromJson(data).object();
    const QJsonObject reality = profile.value(QLatin1String("reality")).toObject();
    const QJsonObject hysteria = profile.value(QLatin1String("hysteria2")).toObject();
    QStringList found;
    for (const QJsonValue& value : { reality.value(QLatin1String("uuid")), reality.value(QLatin1String("short_id")),
             hysteria.value(QLatin1String("password")), hysteria.value(QLatin1String("obfs_password")) }) {
        // Absent, non-text and empty values are skipped, so only real strings are handed on for
        // removal from a report.
        if (value.isString() && !value.toString().isEmpty()) {
            found.append(value.toString());
        }
    }
    return found;
}

QByteArray demo()
{
    // Returned as written and not checked here; handoffCode encodes these bytes in demonstration
    // mode.
    return QByteArrayLiteral(
        R"({"version":1,"name":"Tokyo","server":"203.0.113.10","port":443,)"
        R"("reality":{"uuid":"00000000-0000-4000-8000-000000000000",)"
        R"("server_name":"www.example.com",)"
        R"("public_key":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","short_id":"0000000000000000"},)"
        R"("hysteria2":{"password":"demo-password","obfs_password":"demo-obfs",)"
        R"("server_name":"demo.invalid","certificate":"-----BEGIN CERTIFICATE-----\n)"
        R"(MIIBhTCCASugAwIBAgIUdAEOhdv0XX8x0cjOumBAWhLdur4wCgYIKoZIzj0EAwIw\n)"
        R"(FzEVMBMGA1UEAwwMZGVtby5pbnZhbGlkMCAXDTI2MTIxNjE1MTAwNloYDzIxMjYx\n)"
        R"(MTIyMTUxMDA2WjAXMRUwEwYDVQQDDAxkZW1vLmludmFsaWQwWTATBgcqhkjOPQIB\n)"
        R"(BggqhkjOPQMBBwNCAASSgObRZVPMdwTf1Eker8gnNJrMmtADze9dAFJxn4XshQUk\n)"
        R"(gV2uZOZtEHOuYcNYNkPEK/Hyuml5tHfHE72kYYpCo1MwUTAdBgNVHQ4EFgQUIM5K\n)"
        R"(wHJ+/OH859kSG1pivxu3+LQwHwYDVR0jBBgwFoAUIM5KwHJ+/OH859kSG1pivxu3\n)"
        R"(+LQwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiB+VcVW+9ghX89k\n)"
        R"(0MC49fbDJjdCxQz+xcKUCEqOgUlBEQIhAJNlJ2Gbril7Gjd7LzGZ/g1wIUl4spJO\n)"
        R"(MdkSE6oIqvsG\n-----END CERTIFICATE-----\n"}})");
}

} // namespace ServerProfile
