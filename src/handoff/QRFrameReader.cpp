/*
 * Turns one picture into the texts of the QR codes that zbar finds in it. A camera frame is mapped
 * read-only. JPEG frames are decoded into a QImage, and frames whose luma plane or packed RGB
 * layout is known here are reduced to one grey byte per pixel. Any other format goes through the
 * frame's own conversion to a QImage and then to 8-bit grey. Every path ends in the grey overload,
 * which packs the rows and hands them to a zbar scanner that looks for QR codes only.
 */
#include "handoff/QRFrameReader.h"

#include <QImage>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <zbar.h>

#include <memory>
#include <vector>

namespace {

// Where the grey value sits in one pixel of a packed format.
struct Packed
{
    // Byte offsets of red, green and blue inside one pixel, counted in memory order from the
    // pixel's first byte.
    int bytesPerPixel;
    int red;
    int green;
    int blue;
};

std::optional<Packed> packedRgb(QVideoFrameFormat::PixelFormat format)
{
    switch (format) {
    case QVideoFrameFormat::Format_ARGB8888:
    case QVideoFrameFormat::Format_ARGB8888_Premultiplied:
    case QVideoFrameFormat::Format_XRGB8888:
        return Packed { 4, 1, 2, 3 };
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
    case QVideoFrameFormat::Format_BGRX8888:
        return Packed { 4, 2, 1, 0 };
    case QVideoFrameFormat::Format_ABGR8888:
    case QVideoFrameFormat::Format_XBGR8888:
        return Packed { 4, 3, 2, 1 };
    case QVideoFrameFormat::Format_RGBA8888:
    case QVideoFrameFormat::Format_RGBX8888:
        return Packed { 4, 0, 1, 2 };
    default:
        return std::nullopt;
    }
}

// The grey picture of a mapped frame, one byte per pixel, rows packed; empty when the format is
// not one read here directly.
std::vector<uchar> greyOf(const QVideoFrame& frame)
{
    const int width = frame.width();
    const int height = frame.height();
    const uchar* bits = frame.bits(0);
    const qsizetype stride = frame.bytesPerLine(0);
    // Sized in size_t so that width times height cannot overflow int; the rows are packed with no
    // padding, unlike the source plane.
    std::vector<uchar> grey(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Steps through plane 0 by its own stride, so padding at the end of each source row is
    // skipped; `pixel` picks or computes the grey byte for column x.
    auto fill = [&](auto pixel) {
        for (int y = 0; y < height; ++y) {
            const uchar* row = bits + y * stride;
            uchar* out = grey.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int x = 0; x < width; ++x) {
                out[x] = pixel(row, x);
            }
        }
    };
    const auto format = frame.pixelFormat();
    switch (format) {
    // Planar and semi-planar YUV: the first plane is the luma, which is all a QR reader needs.
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_IMC1:
    case QVideoFrameFormat::Format_IMC2:
    case QVideoFrameFormat::Format_IMC3:
    case QVideoFrameFormat::Format_IMC4:
    case QVideoFrameFormat::Format_Y8:
        fill([](const uchar* row, int x) { return row[x]; });
        return grey;
    case QVideoFrameFormat::Format_Y16:
    case QVideoFrameFormat::Format_P010:
    case QVideoFrameFormat::Format_P016:
        // Little-endian 16-bit samples with the value in the high bits.
        fill([](const uchar* row, int x) { return row[2 * x + 1]; });
        return grey;
    case QVideoFrameFormat::Format_YUV420P10:
        // A 10-bit sample in a little-endian 16-bit word; shifting right by two maps 0..1023 onto
        // 0..255, and the clamp caps stray high bits, e.g. 1100 gives 275 and is clamped to 255.
        fill([](const uchar* row, int x) {
            const int value = row[2 * x] | (row[2 * x + 1] << 8);
            return static_cast<uchar>(std::min(value >> 2, 255));
        });
        return grey;
    // Two pixels share four bytes here, Y0 U Y1 V, so pixel x's luma is byte 2x; UYVY below is U
    // Y0 V Y1, which puts it at 2x+1.
    case QVideoFrameFormat::Format_YUYV:
        fill([](const uchar* row, int x) { return row[2 * x]; });
        return grey;
    case QVideoFrameFormat::Format_UYVY:
        fill([](const uchar* row, int x) { return row[2 * x + 1]; });
        return grey;
    case QVideoFrameFormat::Format_AYUV:
    case QVideoFrameFormat::Format_AYUV_Premultiplied:
        // Each pixel is four bytes, A Y U V, so the luma is byte 1.
        fill([](const uchar* row, int x) { return row[4 * x + 1]; });
        return grey;
    default:
        break;
    }
    if (const auto packed = packedRgb(format)) {
        const Packed p = *packed;
        fill([p](const uchar* row, int x) {
            const uchar* px = row + p.bytesPerPixel * x;
            // The weights add up to 256, so the shift divides by 256 and white stays white: 255 ×
            // 256 >> 8 = 255.
            return static_cast<uchar>((px[p.red] * 77 + px[p.green] * 150 + px[p.blue] * 29) >> 8);
        });
        return grey;
    }
    // An empty picture tells the caller to fall back to the frame's own image conversion.
    return {};
}

} // namespace

namespace QRFrameReader {

QStringList read(const uchar* grey, int width, int height, qsizetype stride)
{
    // A stride shorter than a row would make the copy below read rows that overlap.
    if (!grey || width <= 0 || height <= 0 || stride < width) {
        return {};
    }
    // zbar wants the rows packed one after the other.
    std::vector<uchar> packed(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::copy_n(grey + y * stride, width, packed.data() + static_cast<size_t>(y) * static_cast<size_t>(width));
    }
    // Both handles are freed by their zbar destroy functions on every return path.
    const std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> scanner(
        zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
    const std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> image(
        zbar::zbar_image_create(), &zbar::zbar_image_destroy);
    if (!scanner || !image) {
        return {};
    }
    // Turns every symbology off first, so that only QR codes are reported.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Passing no cleanup handler leaves `packed` owned here; it is declared before `image`, so it
    // outlives it.
    zbar::zbar_image_set_data(image.get(), packed.data(), static_cast<unsigned long>(packed.size()), nullptr);
    QStringList texts;
    // A result of zero means no symbols were found, and a negative one means the scan failed; both
    // give an empty list.
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) {
        return texts;
    }
    for (auto* symbol = zbar::zbar_image_first_symbol(image.get()); symbol; symbol = zbar::zbar_symbol_next(symbol)) {
        const char* data = zbar::zbar_symbol_get_data(symbol);
        const unsigned length = zbar::zbar_symbol_get_data_length(symbol);
        if (data && length > 0) {
            texts.append(QString::fromUtf8(data, static_cast<qsizetype>(length)));
        }
    }
    return texts;
}

QStringList read(const QImage& image)
{
    if (image.isNull()) {
        return {};
    }
    // QImage rows may be padded, so the real bytesPerLine is passed on as the stride.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    return read(grey.constBits(), grey.width(), grey.height(), grey.bytesPerLine());
}

QStringList read(const QVideoFrame& original)
{
    if (!original.isValid()) {
        return {};
    }
    // The frame is mapped through a copy, so `original` stays available for the toImage fallback.
    QVideoFrame frame(original);
    if (!frame.map(QVideoFrame::ReadOnly)) {
        return {};
    }
    // A JPEG frame carries compressed bytes in plane 0, and QImage decodes them.
    if (frame.pixelFormat() == QVideoFrameFormat::Format_Jpeg) {
        const QImage image = QImage::fromData(QByteArrayView(frame.bits(0), frame.mappedBytes(0)), "JPG");
        frame.unmap();
        return read(image);
    }
    const std::vector<uchar> grey = greyOf(frame);
    // The size is read while the frame is still mapped.
    const int width = frame.width();
    const int height = frame.height();
    frame.unmap();
    if (grey.empty()) {
        return read(original.toImage());
    }
    // `grey` is packed, so its stride equals its width.
    return read(grey.data(), width, height, width);
}

} // namespace QRFrameReader
