/*
 * Builds a sample server profile as a JSON object, a variant whose Hysteria2 section carries two
 * certificate pins in place of the PEM certificate, and a compact byte form of either. Each call
 * builds a new object, so a test's edits never reach another test.
 */
#include "fakes/SampleProfile.h"

#include <QJsonDocument>

namespace SampleProfile {

QJsonObject object()
{
    // Version, name, address and port sit at the top level, with one object each for the "reality"
    // and "hysteria2" settings.
    return QJsonObject {
        { QStringLiteral("version"), 1 },
        { QStringLiteral("name"), QStringLiteral("Tokyo") },
        { QStringLiteral("server"), QStringLiteral("203.0.113.7") },
        { QStringLiteral("port"), 443 },
        { QStringLiteral("reality"),
            QJsonObject {
                { QStringLiteral("uuid"), QStringLiteral("0f8c2a4e-1b2c-4d5e-8f90-123456789abc") },
                { QStringLiteral("server_name"), QStringLiteral("www.example.com") },
                { QStringLiteral("public_key"), QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ") },
                { QStringLiteral("short_id"), QStringLiteral("0123456789abcdef") },
            } },
        { QStringLiteral("hysteria2"),
            QJsonObject {
                { QStringLiteral("password"), QStringLiteral("placeholder-password") },
                { QStringLiteral("obfs_password"), QStringLiteral("placeholder-obfs") },
                { QStringLiteral("server_name"), QStringLiteral("example.com") },
                { QStringLiteral("certificate"),
                    QStringLiteral("-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIUSampleSampleSample=\n"
                                   "-----END CERTIFICATE-----\n") },
            } },
    };
}

QJsonObject pinned()
{
    QJsonObject profile = object();
    // toObject() returns a copy, so the edited section must be inserted back into the profile
    // afterwards.
    QJsonObject hysteria = profile.value(QStringLiteral("hysteria2")).toObject();
    hysteria.remove(QStringLiteral("certificate"));
    // Repeated characters give fixed, recognisable pin values.
    hysteria.insert(QStringLiteral("certificate_sha256"), QString(64, QLatin1Char('a')));
    // The public-key pin is base64 text, unlike the certificate pin, which is a run of plain
    // characters.
    hysteria.insert(
        QStringLiteral("certificate_public_key_sha256"), QString::fromLatin1(QByteArray(32, '\x07').toBase64()));
    profile.insert(QStringLiteral("hysteria2"), hysteria);
    return profile;
}

QByteArray json(const QJsonObject& profile)
{
    // Compact output puts the whole profile on one line.
    return QJsonDocument(profile).toJson(QJsonDocument::Compact);
}

} // namespace SampleProfile
