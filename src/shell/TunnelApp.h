#pragma once

#include "shell/PanelCloseGuard.h"
#include "shell/PanelWindow.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class AppLinks;
class Clipboard;
class QScreen;
class StatusItem;
class TunnelModel;

// The application around the one tunnel model: the status item and its icon, the floating
// panel, the status menu's place, links opened from outside and the user starting the
// application again. It is made once, launched once and lives for the whole run; quitting
// writes nothing.
class TunnelApp : public QObject
{
    Q_OBJECT
public:
    // All three must outlive the application object.
    TunnelApp(TunnelModel& model, AppLinks& links, Clipboard& clipboard, QObject* parent = nullptr);
    ~TunnelApp() override;

    // The panel's page (the panel takes it). Before launch() it waits for the panel.
    void setPage(QWidget* page);

    // The launch, in order: the status item; its icon; following the model for the icon; the
    // panel; the launch's work on the models (not in a demo); re-fitting the panel 30 ms after
    // the model's last change. Without a tray host the panel opens at once at the top right,
    // since there is no icon to open it from.
    void launch(bool demo);

    // The status menu (made elsewhere): shown for a right click or Control and a click. The
    // menu's own actions call openPanel() and the like.
    void setStatusMenu(QMenu* menu);

    [[nodiscard]] StatusItem* statusItem() const { return m_statusItem.get(); }
    [[nodiscard]] PanelWindow* panel() const { return m_panel; }
    [[nodiscard]] bool panelVisible() const;

    // Recomputes the icon's state from the models and shows it.
    void updateIcon();

    void openPanel();
    void closePanel();
    void togglePanel();
    // Fits the panel's height to its page and places it under the tray icon (at the top right
    // of the screen when the tray does not say where the icon is).
    void positionPanel(bool animated);
    void showStatusMenu();

    // Links the system, the command line or a later launch asked to open: the first of the
    // hand-off scheme goes to the hand-off receiver and the panel comes up to show it; other
    // links are ignored.
    void openLinks(const QStringList& links);
    // The user started the application again: the panel opens when it is hidden.
    void reopen();

    // The tray icon was clicked (a plain left click).
    void trayClicked();
    // The desktop's focus left the application while the panel showed.
    void panelLostFocus();

private:
    void scheduleRefit();
    [[nodiscard]] QScreen* panelScreen() const;

    TunnelModel& m_model;
    AppLinks& m_links;
    Clipboard& m_clipboard;
    std::unique_ptr<StatusItem> m_statusItem;
    QPointer<PanelWindow> m_panel;
    QPointer<QWidget> m_pendingPage;
    QPointer<QMenu> m_menu;
    PanelCloseGuard m_closeGuard;
    quint64 m_refit = 0;
    bool m_launched = false;
};
