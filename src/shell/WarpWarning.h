#pragma once

#include "ui/NoticeCard.h"

#include <functional>

class PanelButton;

// The orange card that says Cloudflare WARP keeps the tunnel from working, with a button that
// turns WARP off. Its detail depends on whether the tunnel is switched on.
class WarpWarning : public NoticeCard
{
    Q_OBJECT
public:
    WarpWarning(bool tunnelOn, std::function<void()> turnOff, QWidget* parent = nullptr);

    [[nodiscard]] static QString titleText();
    [[nodiscard]] static QString detailText(bool tunnelOn);

    void setTunnelOn(bool tunnelOn);
    [[nodiscard]] PanelButton* turnOffButton() const { return m_turnOff; }

private:
    PanelButton* m_turnOff;
};
