#pragma once

class QWidget;

// Keeps a window out of the desktop's task bar and pagers, as a menu is: on X11 it asks the
// window manager with the standard window states for skipping both. Elsewhere it does nothing.
namespace TaskbarHints {

// Call while the window is created but not yet mapped, before every showing: the window manager
// drops a window's states when it is withdrawn, and the platform adds its own states to the ones
// it finds when it maps the window.
void skipTaskbarAndPager(QWidget* window);

} // namespace TaskbarHints
