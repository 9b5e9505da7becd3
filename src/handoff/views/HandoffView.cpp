/*
 * Builds the hand-off page as one column: the QR tile, the scan and warning lines, a fallback
 * message and a Done button, all fed from the tunnel model's hand-off link. The constructor
 * connects the model's serverChanged signal to a deferred refresh and also calls refresh once
 * directly, so the page is right before its first paint. refresh re-encodes the code only when the
 * link text changes. A one-shot close from the shared time source ends the page after its
 * lifetime, and the destructor cancels it.
 */
#include "handoff/views/HandoffView.h"

#include "handoff/views/QRCodeTile.h"
#include "tunnel/TunnelModel.h"
#include "ui/PanelButton.h"
#include "ui/PlainLabel.h"
#include "ui/TimeSource.h"

#include <QTimer>
#include <QVBoxLayout>

#include <qrencode.h>

#include <memory>

const QString HandoffView::scanText = QStringLiteral("Scan with your iPhone: Skerrow \u203A Use my Mac's server.");
const QString HandoffView::warningText = QStringLiteral("Anyone who scans this can use your server.");
const QString HandoffView::noCodeText = QStringLiteral("Couldn't make a code.");
const QString HandoffView::noServerText = QStringLiteral("Set up a server first.");

HandoffView::HandoffView(TunnelModel& tunnel, QWidget* parent)
    : QWidget(parent)
    , m_tunnel(&tunnel)
    , m_tile(new QRCodeTile)
    , m_scan(new PlainLabel(scanText))
    , m_warning(new PlainLabel(warningText))
    , m_message(new PlainLabel)
{
    setObjectName(QStringLiteral("page.handoff"));
    m_tile->setObjectName(QStringLiteral("handoff.code"));
    m_scan->setObjectName(QStringLiteral("handoff.scan"));
    m_scan->setTextStyle(12);
    m_scan->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_warning->setObjectName(QStringLiteral("handoff.warning"));
    m_warning->setTextStyle(11);
    m_warning->setInk(Ink::secondary());
    m_warning->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_message->setObjectName(QStringLiteral("handoff.message"));
    m_message->setTextStyle(12);
    m_message->setInk(Ink::secondary());
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The button and the close timer capture this guarded copy rather than `this`, so each
    // callback checks that the model still exists before touching it.
    QPointer<TunnelModel> model = m_tunnel;
    m_done = new PanelButton(QStringLiteral("Done"), PanelButton::Style::Bordered, PanelButton::Size::Small, [model] {
        if (model) {
            model->setShowHandoff(false);
        }
    });
    m_done->setObjectName(QStringLiteral("handoff.done"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(10);
    column->addWidget(m_tile, 0, Qt::AlignHCenter);
    column->addWidget(m_scan);
    column->addWidget(m_warning);
    column->addWidget(m_message);
    column->addWidget(m_done, 0, Qt::AlignHCenter);

    // The profile copy changes only with an install, which always announces the server.
    connect(&tunnel, &TunnelModel::serverChanged, this, &HandoffView::scheduleRefresh);
    // One direct pass now fills the tile and texts; later changes arrive through scheduleRefresh.
    refresh();

    // The returned id is kept so the destructor can cancel this pending close.
    m_closing = TimeSource::shared().after(lifetime, this, [model] {
        if (model) {
            model->setShowHandoff(false);
        }
    });
}

HandoffView::~HandoffView()
{
    // Drops the pending self-close together with the page.
    TimeSource::shared().cancel(m_closing);
}

std::optional<QImage> HandoffView::qr(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The unique_ptr with QRcode_free as deleter frees the encoder's result on every return path;
    // version 0 lets the library pick the smallest version that fits.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(
            static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    // A null result means the data did not fit or encoding failed: either way there is no image.
    if (!code || code->width <= 0) {
        return std::nullopt;
    }
    const int modules = code->width;
    // A 25-module code gives a 200 by 200 image at 8 pixels per module; no quiet zone is added
    // here, since the tile's margin supplies it.
    QImage image(modules * moduleSize, modules * moduleSize, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        // data holds `width` bytes per module row, so pixel (17, 9) reads the byte of module (2,
        // 1): row 9 / 8 = 1, column 17 / 8 = 2.
        const unsigned char* row = code->data + static_cast<qsizetype>(y / moduleSize) * modules;
        for (int x = 0; x < image.width(); ++x) {
            // The lowest bit of each module is its colour: 1 is dark.
            line[x] = (row[x / moduleSize] & 1) ? 0 : 255;
        }
    }
    return image;
}

void HandoffView::scheduleRefresh()
{
    m_refreshLater.schedule();
}

void HandoffView::refresh()
{
    // This call already reads the current state, so a deferred pass still waiting is dropped.
    m_refreshLater.cancel();
    if (!m_tunnel) {
        return;
    }
    const std::optional<QString> link = m_tunnel->handoffCode();
    // Comparing with the last link avoids re-encoding on every serverChanged; a missing link or a
    // failed encode both leave a null image.
    if (link != m_link) {
        m_link = link;
        m_tile->setImage(link ? qr(*link).value_or(QImage()) : QImage());
    }
    // A null image swaps the code and its two lines for the message.
    const bool shown = !m_tile->image().isNull();
    m_tile->setVisible(shown);
    m_scan->setVisible(shown);
    m_warning->setVisible(shown);
    m_message->setVisible(!shown);
    // The message text is set even while hidden; with a server present it says the code could not
    // be made, without one there is nothing to hand off.
    m_message->setText(m_tunnel->server() ? noCodeText : noServerText);
}
