#pragma once

#include "pages/GuideSpot.h"
#include "pages/KeyGuide.h"

#include <QPointer>
#include <QWidget>

class AnimatedValue;
class GuideSpotMarker;
class GuideSpots;

// A small dark mock of the provider's API settings page, drawn from the key guide's state: the
// breadcrumb, the API-access row, the two address-range rows, the "Create API Key ＋" button and
// the key dialog that slides up from below. Nothing in it is a control; for assistive
// technologies it is one element with one sentence. Its switches, buttons and key field report
// where they are painted as the guide's spots.
class KeyGuideCard : public QWidget
{
    Q_OBJECT
public:
    // `accountHost` starts the breadcrumb (the host of the provider's account pages).
    KeyGuideCard(KeyGuide& guide, const QString& accountHost, QWidget* parent = nullptr);
    ~KeyGuideCard() override;

    // Where the parts lie in the card.
    struct Parts
    {
        QRectF breadcrumb;
        QRectF rows[3];
        QRectF power[3];
        QRectF check[3];
        QRectF pill;
        QRectF accessHeader;
        QRectF keysHeader;
        QRectF create;
        QRectF dialog;
        QRectF title;
        QRectF key;
        QRectF copy;
        // The card's whole height.
        qreal height = 0;
    };
    // The shares (0 to 1) of the changes that move parts: the dialog up, its button copied, the
    // first row on (its pill's width follows the text).
    struct Shares
    {
        qreal modal = 0;
        qreal copied = 0;
        qreal apiOn = 0;
    };
    [[nodiscard]] Parts parts(const Shares& shares) const;
    // The shares as drawn now, and as the guide's state will leave them.
    [[nodiscard]] Shares drawnShares() const;
    [[nodiscard]] Shares targetShares() const;
    // The guide's spots of the card, in its own coordinates, as the guide's state places them.
    [[nodiscard]] GuideSpotMap spots() const;
    // Reports the spots to `spots`, in the coordinates of `container` (a parent of the card).
    void reportSpotsTo(QWidget* container, GuideSpots& spots);

    static QString accessibleText();
    // The card's fill, sRGB (0.067, 0.075, 0.094).
    static QColor fill();
    // The dialog's fill, sRGB (0.12, 0.13, 0.16).
    static QColor dialogFill();
    // The "Create API Key" label's colour: white at 0.95, as the rows that are on.
    static QColor createInk();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void guideChanged(const KeyGuide::State& before, const std::optional<Motion::Curve>& curve);
    void paintRow(QPainter& painter, const Parts& parts, int index, qreal on) const;
    void paintSection(QPainter& painter, const QRectF& rect, const QString& title) const;
    void paintDialog(QPainter& painter, const Parts& parts, qreal copied) const;
    void paintCreate(QPainter& painter, const QRectF& rect) const;
    [[nodiscard]] int cardHeight() const;

    KeyGuide& m_guide;
    QString m_host;
    AnimatedValue* m_on[3];
    AnimatedValue* m_modal;
    AnimatedValue* m_copied;
    QPointer<GuideSpotMarker> m_marker;
};
