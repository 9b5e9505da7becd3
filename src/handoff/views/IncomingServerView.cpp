/*
 * Shows the card for a server an iPhone offered, reading its state from the hand-off flow and the
 * tunnel model. Signals from both models schedule a deferred refresh, and the constructor runs one
 * refresh directly. refresh turns the buttons off and shows the spinner while the flow is
 * applying. Then, if an offer is still pending, it takes title, message and confirm label from
 * wording by the flow's kind, and colours the confirm button red for the destructive kind. Cancel
 * and confirm reach the flow only through a guarded pointer.
 */
#include "handoff/views/IncomingServerView.h"

#include "tunnel/TunnelModel.h"
#include "ui/PanelButton.h"
#include "ui/PlainLabel.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

IncomingServerView::Wording IncomingServerView::wording(
    MacHandoffFlow::Kind kind, const std::optional<QString>& server, const std::optional<QString>& current)
{
    // Missing names fall back to generic phrases, so every sentence reads whole: with no offered
    // address the Use message ends "through this server."
    const QString s = server.value_or(QStringLiteral("this server"));
    const QString c = current.value_or(QStringLiteral("the current server"));
    switch (kind) {
    case MacHandoffFlow::Kind::Use:
        // Use leaves the switch and takes the wording after it, which also covers any value not
        // listed here.
        break;
    case MacHandoffFlow::Kind::DeleteAndSwitch:
        // This is the only wording that says something gets deleted; refresh pairs it with the red
        // confirm button.
        return { QStringLiteral("This Mac has its own server"),
            QStringLiteral("Delete it and use your iPhone's (") + s
                + QStringLiteral(")? It costs about $5/month at Vultr, so it's deleted once the switch works."),
            QStringLiteral("Delete and Switch") };
    case MacHandoffFlow::Kind::KeepAndSwitch:
        return { QStringLiteral("This Mac has its own server"),
            QStringLiteral("Use your iPhone's (") + s
                + QStringLiteral(") instead? Yours is set to Keep, so it isn't deleted: it stays at Vultr until you "
                                 "delete it there."),
            QStringLiteral("Switch") };
    // SwitchOver is the only kind whose wording uses `current`.
    case MacHandoffFlow::Kind::SwitchOver:
        return { QStringLiteral("Switch to this server?"),
            QStringLiteral("This Mac will use ") + s + QStringLiteral(" instead of ") + c
                + QStringLiteral(". That one isn't deleted."),
            QStringLiteral("Switch") };
    }
    return { QStringLiteral("Use this server?"),
        QStringLiteral("All this Mac's traffic will go through ") + s + QStringLiteral("."),
        QStringLiteral("Use Server") };
}

IncomingServerView::IncomingServerView(TunnelModel& tunnel, MacHandoffFlow& flow, QWidget* parent)
    : QWidget(parent)
    , m_tunnel(&tunnel)
    , m_flow(&flow)
    , m_title(new PlainLabel)
    , m_message(new PlainLabel)
    , m_controls(new QWidget)
    , m_spinner(new Spinner(12))
    , m_installing(new PlainLabel(QStringLiteral("Installing\u2026")))
{
    setObjectName(QStringLiteral("page.incoming"));
    m_title->setObjectName(QStringLiteral("incoming.title"));
    m_title->setTextStyle(13, QFont::DemiBold);
    m_message->setObjectName(QStringLiteral("incoming.message"));
    m_message->setTextStyle(12);
    m_message->setInk(Ink::secondary());
    m_spinner->setObjectName(QStringLiteral("incoming.spinner"));
    m_installing->setObjectName(QStringLiteral("incoming.installing"));
    m_installing->setTextStyle(11);
    m_installing->setInk(Ink::secondary());

    // Both buttons capture this guarded copy, so a click after the flow is gone does nothing.
    QPointer<MacHandoffFlow> model = m_flow;
    m_cancel
        = new PanelButton(QStringLiteral("Cancel"), PanelButton::Style::Bordered, PanelButton::Size::Small, [model] {
              if (model) {
                  model->cancel();
              }
          });
    m_cancel->setObjectName(QStringLiteral("incoming.cancel"));
    // The label starts empty; refresh fills it from the wording of the current kind.
    m_confirm = new PanelButton(QString(), PanelButton::Style::Prominent, PanelButton::Size::Small, [model] {
        if (model) {
            // The install runs on; the flow itself guards against outliving it.
            model->confirm();
        }
    });
    m_confirm->setObjectName(QStringLiteral("incoming.confirm"));

    auto* row = new QHBoxLayout(m_controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_spinner);
    row->addWidget(m_installing);
    row->addStretch(1);
    row->addWidget(m_cancel);
    row->addWidget(m_confirm);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(8);
    column->addWidget(m_title);
    column->addWidget(m_message);
    column->addWidget(m_controls);

    // A change in either model may change the wording or the applying state, so both feed the same
    // deferred refresh.
    connect(&flow, &MacHandoffFlow::changed, this, &IncomingServerView::scheduleRefresh);
    connect(&tunnel, &TunnelModel::serverChanged, this, &IncomingServerView::scheduleRefresh);
    // One direct pass so the card has its words before it first shows.
    refresh();
}

void IncomingServerView::scheduleRefresh()
{
    m_refreshLater.schedule();
}

void IncomingServerView::refresh()
{
    m_refreshLater.cancel();
    // With either model gone the card keeps what it last showed.
    if (!m_flow || !m_tunnel) {
        return;
    }
    const bool applying = m_flow->applying();
    // Only the buttons go off: the progress beside them stays readable.
    m_cancel->setEnabled(!applying);
    m_confirm->setEnabled(!applying);
    m_spinner->setSpinning(applying);
    m_installing->setVisible(applying);
    // Once the offer is gone the card is on its way out: it keeps its last words meanwhile.
    if (!m_flow->pending()) {
        return;
    }
    const MacHandoffFlow::Kind kind = m_flow->kind();
    const auto& server = m_tunnel->server();
    // The current address is the installed server's `server` field, or none when nothing is
    // installed.
    const Wording words
        = wording(kind, m_flow->pendingServer(), server ? std::optional<QString>(server->server) : std::nullopt);
    m_title->setText(words.title);
    m_message->setText(words.message);
    // The text is set only when it differs; updateGeometry is needed because a longer label such
    // as "Delete and Switch" needs a wider button than "Switch".
    if (m_confirm->text() != words.confirm) {
        m_confirm->setText(words.confirm);
        m_confirm->setAccessibleName(words.confirm);
        m_confirm->updateGeometry();
    }
    // The destructive confirmation is drawn in red instead of the accent colour; any other takes
    // the page's palette as it is.
    QPalette palette;
    if (kind == MacHandoffFlow::Kind::DeleteAndSwitch) {
        // The red is looked up against this card's own palette.
        const QColor red = Theme::named(Theme::Named::Red, this->palette());
        for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
            palette.setColor(group, QPalette::Highlight, red);
        }
    }
    m_confirm->setPalette(palette);
}
