#pragma once

#include "pages/KeyGuide.h"
#include "pages/SetupServices.h"

#include <QWidget>

class AnimatedValue;
class GuideSpots;
class KeyGuideCard;
class KeyGuideOverlay;
class PlainLabel;
class ServerBuilder;
class SymbolLabel;
class WidgetFade;

// The set-up page's first screen: how to get an API key (the guide's mock page, the current
// step and its dashes), the provider's buttons, and the key row whose "Paste" hands the
// clipboard to the builder. There is no text field: the key only comes in through the clipboard.
// The screen is the guide's coordinate space; the guide's overlay lies over all of it.
class ConnectScreen : public QWidget
{
    Q_OBJECT
public:
    // The masked key shown once the guide's key has landed: a fixed display text, never the
    // user's key.
    static QString maskedDemoKey();
    static QString prompt();

    ConnectScreen(
        ServerBuilder& builder, KeyGuide& guide, bool roamingTip, SetupServices services, QWidget* parent = nullptr);
    ~ConnectScreen() override;

    // Plays the guide while the screen is active; stops it when not.
    void setActive(bool active);
    // Reads the builder's key message and the guide's state.
    void refresh();

    // Whether the key row shows the masked demo key (else the message).
    [[nodiscard]] bool showsDemoKey() const;
    // The message of the key row: the builder's, or the prompt.
    [[nodiscard]] QString keyMessage() const;
    // How much of the masked key shows now, 0 to 1 (the message shows the rest).
    [[nodiscard]] qreal demoKeyShare() const;
    [[nodiscard]] const GuideSpots& spots() const { return *m_spots; }
    [[nodiscard]] KeyGuideOverlay* overlay() const { return m_overlay; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void guideChanged(const KeyGuide::State& before, const std::optional<Motion::Curve>& curve);
    void showStep(bool animated);
    void updateKeyRow(const std::optional<Motion::Curve>& curve);

    ServerBuilder& m_builder;
    KeyGuide& m_guide;
    SetupServices m_services;
    GuideSpots* m_spots;
    KeyGuideCard* m_card;
    QWidget* m_stepText;
    WidgetFade* m_stepFade;
    PlainLabel* m_stepTitle;
    PlainLabel* m_stepDetail;
    class StepBadge;
    class StepDashes;
    StepBadge* m_badge;
    StepDashes* m_dashes;
    class KeyRow;
    KeyRow* m_keyRow;
    SymbolLabel* m_keyIcon;
    class KeyText;
    KeyText* m_keyText;
    // How much of the masked key shows, 0 to 1: it moves with the guide, and the message and
    // the row's outline and glow follow it.
    AnimatedValue* m_demo;
    KeyGuideOverlay* m_overlay;
    int m_shownStep = 0;
};
