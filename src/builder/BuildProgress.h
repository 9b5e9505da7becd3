#pragma once

#include <QString>

// The remaining-time sentence under the set-up page's progress bar.
namespace BuildProgress {

// "Less than a minute left" below 60 seconds; else the minutes rounded up.
QString remainingText(double seconds);

} // namespace BuildProgress
