#pragma once

class QWidget;

// For the start-up benchmark: when SKERROW_READY_MARK names a file, the end of the first paint of
// `window` writes the monotonic clock's reading there, in nanoseconds. The mark is written on the
// event loop's next turn, once the frame has gone to the window system. Without the variable
// nothing is watched.
namespace FirstPaintMark {

void watch(QWidget* window);

} // namespace FirstPaintMark
