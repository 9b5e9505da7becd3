/*
 * Keeps the latest rectangle of each guide spot; report() merges new ones in.
 */
#include "pages/GuideSpots.h"

GuideSpots::GuideSpots(QObject* parent)
    : QObject(parent)
{
}

GuideSpotMap GuideSpots::reduce(GuideSpotMap value, const GuideSpotMap& next)
{
    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        value.insert(it.key(), it.value());
    }
    return value;
}

void GuideSpots::report(const GuideSpotMap& spots)
{
    GuideSpotMap merged = reduce(m_spots, spots);
    // An unchanged map emits nothing, so markers may report on every move.
    if (merged == m_spots) {
        return;
    }
    m_spots = std::move(merged);
    Q_EMIT changed();
}
