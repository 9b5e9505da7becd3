#pragma once

#include <QRect>

#include <optional>

// Where the panel goes: 320 pixels wide, as high as its content, 6 pixels inside the screen's
// free area (without the desktop's bars), its left edge 8 pixels left of the tray icon. The
// right margin wins over the left one on a screen too narrow for both; nothing keeps a panel
// taller than the screen from running off its far edge.
namespace PanelGeometry {

inline constexpr int width = 320;
inline constexpr int margin = 6;
inline constexpr int iconInset = 8;

// The panel's frame on a screen whose free area is `available`, for the tray icon at `icon`
// (none when the tray does not say). It hangs from the top of the free area; under a tray icon
// in the lower half of the screen (a bar at the bottom) it stands on the bottom instead. Without
// an icon it sits at the top right.
[[nodiscard]] QRect frame(const QRect& available, const std::optional<QRect>& icon, int height);

} // namespace PanelGeometry
