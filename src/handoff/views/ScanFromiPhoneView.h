#pragma once

#include <QPointer>
#include <QWidget>

class QRCamera;
class Scanner;
class TunnelModel;

// The panel page around the camera scanner. "Cancel" closes it, and so does the page itself two
// minutes after it was made (the panel makes it each time it shows). The camera runs only while
// the page is there: a page that goes while the scanner is still selected (another page took the
// slot) closes the scanner too, so the camera never runs unseen.
class ScanFromiPhoneView : public QWidget
{
    Q_OBJECT
public:
    // How long the page stays before it closes itself, in milliseconds of the views' time.
    static constexpr qint64 lifetime = 120'000;

    // Both must outlive the page.
    ScanFromiPhoneView(TunnelModel& tunnel, QRCamera& camera, QWidget* parent = nullptr);
    ~ScanFromiPhoneView() override;

    [[nodiscard]] Scanner* scanner() const { return m_scanner; }

private:
    QPointer<TunnelModel> m_tunnel;
    Scanner* m_scanner;
    quint64 m_closing = 0;
};
