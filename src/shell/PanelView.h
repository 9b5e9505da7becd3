#pragma once

#include "builder/SetupScreen.h"
#include "shell/PanelModels.h"
#include "shell/PanelPages.h"
#include "tunnel/OtherVPN.h"
#include "tunnel/Phase.h"
#include "tunnel/SettingsTab.h"
#include "tunnel/WiFiLoginState.h"
#include "ui/RefreshLater.h"

#include <QString>
#include <QWidget>

#include <optional>

class AnimatedColumn;
class GearButton;
class HoverButton;
class ItemRow;
class MenuItem;
class PanelButton;
class RevealSlot;
class Spinner;
class StatusRow;
class ToggleSwitch;

// The panel's root page: the header (name, busy spinner, settings gear, power switch), a warning
// card about WARP or another VPN, the Wi-Fi sign-in card, the main slot (settings, set-up, an
// incoming server, the scanner, the hand-off code, the interview, or the status with the server
// and route sections), the error lines and, without a server, the set-up and import actions.
//
// It keeps no state the models hold: every change a model announces schedules one refresh, which
// reads the models and updates the widgets in place. Every control calls one model operation or
// sets one flag. Cards, pages and error lines fade in and out; when one of the values that shape
// the page changes, its rows glide to their new places and animatedChange() tells the window to
// animate its height. Everything from outside is shown as plain text.
class PanelView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int width = 320;

    // What fills the main slot, in the order of precedence.
    enum class Page { Settings, Setup, Incoming, Scanner, Handoff, Interview, Status };

    // The values whose change reshapes the page (and only those).
    struct Shape
    {
        bool warpRunning = false;
        std::optional<OtherVPN> otherVPN;
        WiFiLoginState wifi = WiFiLoginState::None;
        std::optional<QString> lastError;
        Phase phase;
        std::optional<SetupScreen> screen;
        bool showHandoff = false;
        bool showSettings = false;
        SettingsTab settingsTab = SettingsTab::Server;
        bool settingsShowsMore = false;
        bool interviewing = false;
        bool offerPending = false;
        bool showScanner = false;
        std::optional<QString> handoffError;
        bool replaced = false;
        bool showLocations = false;
        bool confirmingCancel = false;

        friend bool operator==(const Shape&, const Shape&) = default;
    };

    // Every model in `models` must be given (the updater may be left out) and outlive the page.
    explicit PanelView(PanelModels models, PanelPages pages = PanelPages::placeholders(), QWidget* parent = nullptr);
    ~PanelView() override;

    // The page the models choose for the main slot now.
    [[nodiscard]] Page chosenPage() const;
    // The page shown in the main slot (the last refresh's choice).
    [[nodiscard]] Page page() const { return m_page; }
    [[nodiscard]] static QString pageName(Page page);
    // The shape the models give the page now.
    [[nodiscard]] Shape shape() const;

    // The height the page needs at its width.
    [[nodiscard]] int fittingHeight() const;

    // Reads the models now instead of with the next pass of the event loop.
    void refresh();

    [[nodiscard]] const PanelModels& models() const { return m_models; }

Q_SIGNALS:
    // A value that shapes the page changed: the window should animate to the new height.
    void animatedChange();
    // Any refresh: the page may need another height.
    void refreshed();

private:
    void scheduleRefresh();
    void buildHeader();
    void buildStatus();
    void buildTail();
    void refreshHeader();
    void refreshCards();
    void refreshMainSlot();
    void refreshStatus();
    void refreshErrors();
    void refreshTail();
    void openHelp(const QString& section);
    void switchFlipped(bool on);

    PanelModels m_models;
    PanelPages m_pages;
    AnimatedColumn* m_column;

    Spinner* m_spinner = nullptr;
    GearButton* m_gear = nullptr;
    ToggleSwitch* m_switch = nullptr;

    RevealSlot* m_warningSlot = nullptr;
    RevealSlot* m_wifiSlot = nullptr;
    RevealSlot* m_pageSlot = nullptr;

    QWidget* m_status = nullptr;
    AnimatedColumn* m_statusColumn = nullptr;
    StatusRow* m_statusRow = nullptr;
    RevealSlot* m_replacedSlot = nullptr;
    QWidget* m_serverSection = nullptr;
    ItemRow* m_serverRow = nullptr;
    HoverButton* m_smartRoute = nullptr;
    HoverButton* m_globalRoute = nullptr;

    RevealSlot* m_errorSlot = nullptr;
    RevealSlot* m_handoffErrorSlot = nullptr;

    QWidget* m_tail = nullptr;
    PanelButton* m_setUp = nullptr;
    MenuItem* m_import = nullptr;
    MenuItem* m_scan = nullptr;

    Page m_page = Page::Status;
    std::optional<Shape> m_shape;
    // Whether content entering a slot now fades in: not in the first refresh.
    bool m_reveal = false;
    RefreshLater m_refreshLater { this, [this] { refresh(); } };
};
