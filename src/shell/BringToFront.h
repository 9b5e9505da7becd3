#pragma once

// The application lives in the tray with no taskbar entry, so before it shows a window of its
// own (an alert, a file chooser, the updater) it brings itself to the front: otherwise that
// window can open behind whatever the user was working in.
void bringToFront();
