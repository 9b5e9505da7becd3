#pragma once

#include <QByteArray>
#include <QStringList>

// The server profile: the JSON document that describes a server to everything that connects to
// it. The application keeps and hands on a profile as the exact bytes it received; this is its
// own check of those bytes before it installs them (the helper checks every field it uses).
namespace ServerProfile {

// The largest profile accepted, the same limit as the helper's install script: a real profile
// is a few kilobytes, and a chosen file or clipboard is never read much past this.
inline constexpr qsizetype maxSize = 256 * 1024;

// A JSON object of at most maxSize bytes with "version" the number 1, "server" text, "reality"
// an object, and "hysteria2" an object holding "certificate" as text or else a valid
// "certificate_public_key_sha256" pin (44 characters of standard base64 for 32 bytes).
bool isValid(const QByteArray& data);

// The profile's credentials: the Reality user id and short id, the Hysteria2 passwords. Text
// that is not a profile has none.
QStringList secrets(const QByteArray& data);

// A built-in profile for demonstrations: a documentation address and placeholder secrets.
QByteArray demo();

} // namespace ServerProfile
