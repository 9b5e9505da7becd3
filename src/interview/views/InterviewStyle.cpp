/*
 * Provides the interview's shared curve and colours, and keeps the still flag as a dynamic
 * property on a widget.
 */
#include "interview/views/InterviewStyle.h"

#include "ui/Theme.h"

#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* stillProperty = "skerrowInterviewStill";

} // namespace

namespace InterviewStyle {

Motion::Curve curve()
{
    return Motion::cubic(0.2, 0.9, 0.25, 1.0, 480);
}

QColor teal(const QPalette& palette)
{
    return Theme::isDark(palette) ? QColor(54, 224, 192) : QColor::fromRgbF(0.0F, 0.55F, 0.45F);
}

QColor teal(const QWidget* widget)
{
    return teal(widget->palette());
}

QColor ink(const QPalette& palette)
{
    const float level = Theme::isDark(palette) ? 0.95F : 0.1F;
    return QColor::fromRgbF(level, level, level);
}

QColor ink(const QWidget* widget)
{
    return ink(widget->palette());
}

bool isStill(const QWidget* widget)
{
    // Walks up from the widget through each parent and stops at the first one that is set, so
    // marking a container still covers everything inside it.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(stillProperty).toBool()) {
            return true;
        }
    }
    return false;
}

void setStill(QWidget* widget, bool still)
{
    widget->setProperty(stillProperty, still);
}

} // namespace InterviewStyle
