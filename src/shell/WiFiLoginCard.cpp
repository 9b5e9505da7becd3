/*
 * Shows one NoticeCard whose symbol, tint, texts and button label all come from look(state);
 * setState swaps them all together, and the single button's click runs whichever of the three
 * actions matches the state at the time of the click.
 */
#include "shell/WiFiLoginCard.h"

#include "platform/Brand.h"
#include "ui/PanelButton.h"

// Paused and Waiting have looks of their own; Needed and None both fall through to the sign-in
// look below.
WiFiLoginCard::Look WiFiLoginCard::look(WiFiLoginState state)
{
    switch (state) {
    case WiFiLoginState::Paused:
        return { QStringLiteral("pause.circle.fill"), Theme::Named::Orange,
            Brand::name + QStringLiteral(" is still paused"),
            QStringLiteral("It was paused for the Wi-Fi sign-in. Switch it back on once you're signed in."),
            QStringLiteral("Switch On") };
    case WiFiLoginState::Waiting:
        return { QStringLiteral("wifi.exclamationmark"), Theme::Named::Blue,
            QStringLiteral("Sign in on the page that opened"),
            Brand::name + QStringLiteral(" is paused and switches back on once you're signed in."),
            QStringLiteral("Open the Page Again") };
    case WiFiLoginState::Needed:
    case WiFiLoginState::None:
        break;
    }
    return { QStringLiteral("wifi.exclamationmark"), Theme::Named::Blue, QStringLiteral("This Wi-Fi needs a sign-in"),
        QStringLiteral("Hotels, airports and caf\u00E9s often ask you to sign in before anything works."),
        QStringLiteral("Sign In to Wi-Fi") };
}

// look(state) is computed once for each base argument, because the base is built before any member
// can hold the result.
WiFiLoginCard::WiFiLoginCard(WiFiLoginState state, Actions actions, QWidget* parent)
    : NoticeCard(
        look(state).symbol, Ink::named(look(state).tint), look(state).title, look(state).detail, nullptr, parent)
    , m_actions(std::move(actions))
    , m_state(state)
{
    setObjectName(QStringLiteral("wifiLoginCard"));
    m_button = new PanelButton(
        look(state).button, PanelButton::Style::Bordered, PanelButton::Size::Small, [this] { act(); });
    m_button->setObjectName(QStringLiteral("wifiLoginCard.button"));
    setActions(m_button);
}

void WiFiLoginCard::setState(WiFiLoginState state)
{
    // The same state again changes nothing, so the button is not re-laid out for no reason.
    if (state == m_state) {
        return;
    }
    m_state = state;
    const Look next = look(state);
    setSymbol(next.symbol);
    setTint(Ink::named(next.tint));
    setTitle(next.title);
    setDetail(next.detail);
    // The accessible name follows the label, and updateGeometry lets the layout size the button to
    // its new text.
    m_button->setText(next.button);
    m_button->setAccessibleName(next.button);
    m_button->updateGeometry();
}

// The action is chosen when the button is pressed, not when the card is made, so it follows any
// setState in between; an empty callback makes the click do nothing.
void WiFiLoginCard::act()
{
    const std::function<void()>& action = m_state == WiFiLoginState::Paused ? m_actions.resume
        : m_state == WiFiLoginState::Waiting                                ? m_actions.reopen
                                                                            : m_actions.signIn;
    if (action) {
        action();
    }
}
