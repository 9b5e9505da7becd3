#include "shell/PanelGeometry.h"

#include <algorithm>

namespace PanelGeometry {

QRect frame(const QRect& available, const std::optional<QRect>& icon, int height)
{
    // The free area's right edge as a coordinate one past its last pixel.
    const int right = available.x() + available.width();
    int x = right - (width + margin);
    int y = available.y() + margin;
    if (icon) {
        x = icon->x() - iconInset;
        // An icon near the left edge would push the panel past the left margin, so x is pulled in
        // to it.
        if (x <= available.x() + margin) {
            x = available.x() + margin;
        }
        // Free area from x 0 and 1920 wide, icon at x 1900: 1892 is capped to 1920 - 326 = 1594,
        // which leaves the 6-pixel margin on the right.
        x = std::min(x, right - (width + margin));
        const int iconMiddle = icon->y() + icon->height() / 2;
        // The icon's middle is compared with the free area's middle; an icon exactly at the middle
        // keeps the panel hanging from the top.
        if (iconMiddle > available.y() + available.height() / 2) {
            y = available.y() + available.height() - margin - height;
        }
    }
    return QRect(x, y, width, height);
}

} // namespace PanelGeometry
