#include "builder/BuildProgress.h"

#include <cmath>

namespace BuildProgress {

QString remainingText(double seconds)
{
    if (seconds < 60) {
        return QStringLiteral("Less than a minute left");
    }
    const double minutes = std::ceil(seconds / 60);
    if (minutes == 1) {
        return QStringLiteral("About a minute left");
    }
    // Formatted from the double: the estimate rests on a remote step count and may be far
    // beyond any integer type.
    return QStringLiteral("About %1 minutes left").arg(QString::number(minutes, 'f', 0));
}

} // namespace BuildProgress
