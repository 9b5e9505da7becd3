#pragma once

#include "pages/GuideSpot.h"

#include <QObject>

// Collects the spots that the guide's marked parts report, in the connect screen's coordinates.
// A report merges into what was collected, the later rectangle of a spot replacing the earlier
// one; changed() is sent only when the merged map differs from the last one.
class GuideSpots : public QObject
{
    Q_OBJECT
public:
    explicit GuideSpots(QObject* parent = nullptr);

    // The map `next` merged into `value`: where both hold a spot, `next` wins.
    [[nodiscard]] static GuideSpotMap reduce(GuideSpotMap value, const GuideSpotMap& next);

    void report(const GuideSpotMap& spots);
    void report(GuideSpot spot, const QRectF& rect) { report(GuideSpotMap { { spot, rect } }); }
    [[nodiscard]] const GuideSpotMap& spots() const { return m_spots; }

Q_SIGNALS:
    void changed();

private:
    GuideSpotMap m_spots;
};
