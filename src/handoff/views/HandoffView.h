#pragma once

#include "ui/RefreshLater.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class PanelButton;
class PlainLabel;
class QRCodeTile;
class TunnelModel;

// The page that gives this Mac's server to an iPhone: the hand-off link of the installed profile
// as a QR code, with the warning that whoever scans it can use the server. "Done" closes it, and
// so does the page itself two minutes after it was made (the panel makes it each time it shows).
class HandoffView : public QWidget
{
    Q_OBJECT
public:
    // How long the page stays before it closes itself, in milliseconds of the views' time.
    static constexpr qint64 lifetime = 120'000;
    // Pixels per module of the code's image before it is stretched onto the page.
    static constexpr int moduleSize = 8;

    static const QString scanText;
    static const QString warningText;
    static const QString noCodeText; // with a server whose link cannot be made
    static const QString noServerText;

    // `tunnel` must outlive the page.
    explicit HandoffView(TunnelModel& tunnel, QWidget* parent = nullptr);
    ~HandoffView() override;

    // The QR code of `text` (its UTF-8 bytes, error correction level M), each module 8 by 8
    // pixels, black on white without a quiet zone; none when the text does not fit a code.
    [[nodiscard]] static std::optional<QImage> qr(const QString& text);

    // Reads the installed profile's link now instead of with the next pass of the event loop.
    void refresh();

private:
    void scheduleRefresh();

    QPointer<TunnelModel> m_tunnel;
    QRCodeTile* m_tile;
    PlainLabel* m_scan;
    PlainLabel* m_warning;
    PlainLabel* m_message;
    PanelButton* m_done;
    std::optional<QString> m_link;
    RefreshLater m_refreshLater { this, [this] { refresh(); } };
    quint64 m_closing = 0;
};
