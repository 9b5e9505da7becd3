#pragma once

#include <QString>

class Admin;
class Clipboard;
class Dialogs;
class LoginItem;

// What the tunnel model acts through beside its settings and clock: administrator rights for
// the helper's scripts, the login item, alerts and the file chooser, and the clipboard. Each
// must outlive the model.
struct TunnelServices
{
    Admin& admin;
    LoginItem& loginItem;
    Dialogs& dialogs;
    Clipboard& clipboard;
    // The folder of the helper's scripts shipped with the application; empty when it is missing.
    QString resources;
    // The login name the helper is installed for: the user who may switch it and read its
    // control API's secret.
    QString userName;
};
