#pragma once

#include "fakes/FakeClipboard.h"
#include "fakes/FakeDialogs.h"
#include "platform/Admin.h"
#include "platform/LoginItem.h"
#include "tunnel/TunnelServices.h"

#include <QString>

// The services a tunnel model needs, for tests that are about something else: an Admin that is
// never asked, a login item inside the test's folder, and recording dialogs and clipboard.
struct StandInServices
{
    explicit StandInServices(const QString& folder)
        : loginItem(folder + QStringLiteral("/autostart/skerrow.desktop"), QStringLiteral("/bin/true"))
    {
    }

    TunnelServices services() { return { admin, loginItem, dialogs, clipboard, {}, QStringLiteral("nobody") }; }

    Admin admin { Admin::Options {} };
    LoginItem loginItem;
    FakeDialogs dialogs;
    FakeClipboard clipboard;
};
