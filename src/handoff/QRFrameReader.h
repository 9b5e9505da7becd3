#pragma once

#include <QStringList>

class QImage;
class QVideoFrame;

// Finds the QR codes in one picture and gives their texts, in the order the detector reports
// them. Pure and thread-safe: the camera runs it on its own worker thread, tests run it on
// pictures they make.
namespace QRFrameReader {

// An 8-bit grey picture, `stride` bytes from one row to the next.
QStringList read(const uchar* grey, int width, int height, qsizetype stride);
QStringList read(const QImage& image);
// A camera frame of any pixel format; nothing when it cannot be read.
QStringList read(const QVideoFrame& frame);

} // namespace QRFrameReader
