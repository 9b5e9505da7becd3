#pragma once

#include <QWidget>

class Breathing;

// The already-there screen's picture: a phone, the sign of a shared connection in the interview's
// teal, and a laptop, side by side. The middle sign breathes (faint and small, then full and a
// little large, over and over) while the picture shows; with motion reduced, or under a still
// ancestor, it stands at full strength. It is decoration and takes no input.
class HotspotPicture : public QWidget
{
    Q_OBJECT
public:
    explicit HotspotPicture(QWidget* parent = nullptr);

    // The sign's opacity and scale as drawn now.
    [[nodiscard]] qreal signOpacity() const;
    [[nodiscard]] qreal signScale() const;
    [[nodiscard]] bool isBreathing() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] qreal level() const;

    Breathing* m_pulse;
    bool m_still = false;
};
