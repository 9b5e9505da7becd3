#pragma once

#include <QByteArray>
#include <QJsonObject>

// A server profile of the shape the server installer leaves, with documentation addresses and
// placeholder keys; tests change members of object() to make the variants they need.
namespace SampleProfile {

// With the server's PEM certificate in "hysteria2".
QJsonObject object();
// With the two certificate pins in place of the certificate, as a hand-off delivers it.
QJsonObject pinned();
QByteArray json(const QJsonObject& profile = object());

} // namespace SampleProfile
