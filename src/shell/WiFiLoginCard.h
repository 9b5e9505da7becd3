#pragma once

#include "tunnel/WiFiLoginState.h"
#include "ui/NoticeCard.h"

#include <functional>

class PanelButton;

// The card that walks the user through a Wi-Fi network's sign-in page: it offers the sign-in
// (blue), says the page opened and offers it again (blue), or says the tunnel is still paused
// and offers to switch it back on (orange). One button, whose action follows the state.
class WiFiLoginCard : public NoticeCard
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> signIn;
        std::function<void()> reopen;
        std::function<void()> resume;
    };

    // What the card shows in a state (none is never shown; it reads as needed).
    struct Look
    {
        QString symbol;
        Theme::Named tint;
        QString title;
        QString detail;
        QString button;
    };
    [[nodiscard]] static Look look(WiFiLoginState state);

    WiFiLoginCard(WiFiLoginState state, Actions actions, QWidget* parent = nullptr);

    [[nodiscard]] WiFiLoginState state() const { return m_state; }
    void setState(WiFiLoginState state);
    [[nodiscard]] PanelButton* button() const { return m_button; }

private:
    void act();

    Actions m_actions;
    WiFiLoginState m_state;
    PanelButton* m_button = nullptr;
};
