#pragma once

#include "ui/NoticeCard.h"

// The orange card that names another VPN carrying the machine's traffic. The name comes from the
// system and is shown as plain text.
class OtherVPNWarning : public NoticeCard
{
    Q_OBJECT
public:
    OtherVPNWarning(const QString& name, bool tunnelOn, QWidget* parent = nullptr);

    [[nodiscard]] static QString titleText(const QString& name);
    [[nodiscard]] static QString detailText(const QString& name, bool tunnelOn);

    void set(const QString& name, bool tunnelOn);
};
