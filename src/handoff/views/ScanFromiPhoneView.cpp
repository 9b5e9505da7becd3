/*
 * Wraps the scanner in a page that closes itself after its lifetime. Cancel and the timer share
 * one closing lambda that clears the model's scanner flag through a guarded pointer; the
 * destructor cancels the timer and clears the flag once more, so a page replaced by another also
 * turns the scanner off.
 */
#include "handoff/views/ScanFromiPhoneView.h"

#include "handoff/views/Scanner.h"
#include "tunnel/TunnelModel.h"
#include "ui/TimeSource.h"

#include <QVBoxLayout>

ScanFromiPhoneView::ScanFromiPhoneView(TunnelModel& tunnel, QRCamera& camera, QWidget* parent)
    : QWidget(parent)
    , m_tunnel(&tunnel)
{
    setObjectName(QStringLiteral("page.scanner"));
    QPointer<TunnelModel> model = m_tunnel;
    const auto close = [model] {
        if (model) {
            model->setShowScanner(false);
        }
    };
    m_scanner = new Scanner(camera, close);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_scanner);
    m_closing = TimeSource::shared().after(lifetime, this, close);
}

ScanFromiPhoneView::~ScanFromiPhoneView()
{
    TimeSource::shared().cancel(m_closing);
    if (m_tunnel) {
        m_tunnel->setShowScanner(false);
    }
}
