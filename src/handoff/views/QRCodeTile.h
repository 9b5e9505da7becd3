#pragma once

#include <QImage>
#include <QWidget>

// A QR code as a phone camera reads it off the screen: the code's image stretched to a square
// without smoothing (every module keeps hard edges), on a white rounded tile whose margin is the
// code's quiet zone.
class QRCodeTile : public QWidget
{
    Q_OBJECT
public:
    static constexpr int side = 220;
    static constexpr int margin = 10;

    explicit QRCodeTile(QWidget* parent = nullptr);

    [[nodiscard]] const QImage& image() const { return m_image; }
    void setImage(const QImage& image);

    // Where the code is drawn within the tile.
    [[nodiscard]] static QRect codeRect();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};
