#pragma once

#include "handoff/MacHandoffFlow.h"
#include "ui/RefreshLater.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class PanelButton;
class PlainLabel;
class Spinner;
class TunnelModel;

// The card that asks whether to use the server an iPhone offered, worded by what confirming will
// do (use it, switch and delete or keep this Mac's own server, or switch over). While the offer
// is installed its controls are disabled and it says "Installing…". The offered server's address
// is the iPhone's text: shown as plain text, cut to 100 characters.
class IncomingServerView : public QWidget
{
    Q_OBJECT
public:
    // What the card says for a kind of offer.
    struct Wording
    {
        QString title;
        QString message;
        QString confirm;
    };
    // `server` is the offered address (none: "this server"), `current` the installed one (none:
    // "the current server").
    [[nodiscard]] static Wording wording(
        MacHandoffFlow::Kind kind, const std::optional<QString>& server, const std::optional<QString>& current);

    // Both models must outlive the card.
    IncomingServerView(TunnelModel& tunnel, MacHandoffFlow& flow, QWidget* parent = nullptr);

    // Reads the models now instead of with the next pass of the event loop.
    void refresh();

private:
    void scheduleRefresh();

    QPointer<TunnelModel> m_tunnel;
    QPointer<MacHandoffFlow> m_flow;
    PlainLabel* m_title;
    PlainLabel* m_message;
    QWidget* m_controls;
    Spinner* m_spinner;
    PlainLabel* m_installing;
    PanelButton* m_cancel;
    PanelButton* m_confirm;
    RefreshLater m_refreshLater { this, [this] { refresh(); } };
};
