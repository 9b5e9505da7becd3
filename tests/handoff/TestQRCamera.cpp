#include "handoff/QRCamera.h"

#include "fakes/ManualClock.h"
#include "handoff/QRFrameReader.h"

#include <QCameraDevice>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMediaDevices>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <gtest/gtest.h>

#include <qrencode.h>

#include <atomic>

using namespace std::chrono_literals;

namespace {

const QString handoffLink = QStringLiteral("skerrow://add?p=80wxSkEJ1w-sample_payload");
const QString otherHandoffLink = QStringLiteral("skerrow://add?p=second");
const QString webAddress = QStringLiteral("https://example.com/skerrow://");

// A QR code as libqrencode draws it (level M), with the quiet zone, `scale` pixels per module.
QImage qrImage(const QString& text, int scale = 4)
{
    const QByteArray utf8 = text.toUtf8();
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    EXPECT_NE(code, nullptr);
    const int quiet = 4;
    const int size = (code->width + 2 * quiet) * scale;
    QImage image(size, size, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (code->data[y * code->width + x] & 1) {
                for (int dy = 0; dy < scale; ++dy) {
                    uchar* row = image.scanLine((y + quiet) * scale + dy);
                    std::fill_n(row + (x + quiet) * scale, scale, uchar(0));
                }
            }
        }
    }
    QRcode_free(code);
    return image;
}

// Several codes side by side on one white picture.
QImage sideBySide(const QList<QImage>& images)
{
    int width = 0;
    int height = 0;
    for (const QImage& image : images) {
        width += image.width();
        height = std::max(height, image.height());
    }
    QImage out(width, height, QImage::Format_Grayscale8);
    out.fill(255);
    QPainter painter(&out);
    int x = 0;
    for (const QImage& image : images) {
        painter.drawImage(x, 0, image);
        x += image.width();
    }
    return out;
}

// A camera frame of `format` showing the grey picture.
QVideoFrame frameOf(const QImage& picture, QVideoFrameFormat::PixelFormat format = QVideoFrameFormat::Format_Y8)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QVideoFrame frame(QVideoFrameFormat(grey.size(), format));
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    const int w = grey.width();
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* in = grey.constScanLine(y);
        uchar* out = frame.bits(0) + y * frame.bytesPerLine(0);
        for (int x = 0; x < w; ++x) {
            const uchar v = in[x];
            switch (format) {
            case QVideoFrameFormat::Format_Y8:
            case QVideoFrameFormat::Format_NV12:
            case QVideoFrameFormat::Format_YUV420P:
                out[x] = v;
                break;
            case QVideoFrameFormat::Format_YUYV:
                out[2 * x] = v;
                out[2 * x + 1] = 128;
                break;
            case QVideoFrameFormat::Format_UYVY:
                out[2 * x] = 128;
                out[2 * x + 1] = v;
                break;
            case QVideoFrameFormat::Format_ARGB8888:
            case QVideoFrameFormat::Format_BGRA8888:
            case QVideoFrameFormat::Format_RGBX8888:
                // Grey in every colour byte; the alpha byte deliberately opposite, so a reader
                // that takes the wrong byte sees no code.
                for (int c = 0; c < 4; ++c) {
                    out[4 * x + c] = v;
                }
                out[4 * x + (format == QVideoFrameFormat::Format_ARGB8888 ? 0 : 3)] = 255 - v;
                break;
            default:
                ADD_FAILURE() << "format not drawn by the test";
            }
        }
    }
    for (int plane = 1; plane < frame.planeCount(); ++plane) {
        const int rows = format == QVideoFrameFormat::Format_YUV420P || format == QVideoFrameFormat::Format_NV12
            ? grey.height() / 2
            : grey.height();
        std::fill_n(frame.bits(plane), frame.bytesPerLine(plane) * rows, uchar(128));
    }
    frame.unmap();
    return frame;
}

} // namespace

TEST(QRFrameReader, ReadsEveryCodeInAPicture)
{
    EXPECT_EQ(QRFrameReader::read(qrImage(handoffLink)), QStringList { handoffLink });
    const QStringList both = QRFrameReader::read(sideBySide({ qrImage(webAddress), qrImage(handoffLink) }));
    EXPECT_EQ(both.size(), 2);
    EXPECT_TRUE(both.contains(webAddress));
    EXPECT_TRUE(both.contains(handoffLink));
    QImage blank(200, 200, QImage::Format_Grayscale8);
    blank.fill(255);
    EXPECT_TRUE(QRFrameReader::read(blank).isEmpty());
    EXPECT_TRUE(QRFrameReader::read(QVideoFrame()).isEmpty());
}

class QRFrameReaderFormats : public ::testing::TestWithParam<QVideoFrameFormat::PixelFormat>
{
};

TEST_P(QRFrameReaderFormats, FindTheCode)
{
    EXPECT_EQ(QRFrameReader::read(frameOf(qrImage(handoffLink), GetParam())), QStringList { handoffLink });
}

INSTANTIATE_TEST_SUITE_P(Camera, QRFrameReaderFormats,
    ::testing::Values(QVideoFrameFormat::Format_Y8, QVideoFrameFormat::Format_NV12, QVideoFrameFormat::Format_YUV420P,
        QVideoFrameFormat::Format_YUYV, QVideoFrameFormat::Format_UYVY, QVideoFrameFormat::Format_ARGB8888,
        QVideoFrameFormat::Format_BGRA8888, QVideoFrameFormat::Format_RGBX8888),
    [](const auto& info) {
        return QVideoFrameFormat::pixelFormatToString(info.param).remove(u' ').remove(u'_').toStdString();
    });

const QRCamera::AccessQuery authorized = [] { return QRCamera::Access::Authorized; };
// For cameras whose frames are never timed.
const QRCamera::MonotonicSource standingTime = [] { return std::chrono::nanoseconds(0); };

class QRCameraTest : public ::testing::Test
{
protected:
    // Feeds one frame at the given fake time and waits until the worker is through with it;
    // gives whether it was examined.
    bool feed(const QImage& picture, std::chrono::milliseconds at)
    {
        nowNs = std::chrono::nanoseconds(at).count();
        QSignalSpy done(&camera, &QRCamera::frameDone);
        camera.videoSink()->setVideoFrame(frameOf(picture));
        EXPECT_TRUE(done.wait(5000));
        // Deliveries are queued before the notice, so they have run now.
        return !done.isEmpty() && done.first().first().toBool();
    }

    void start()
    {
        camera.start([this](const QString& text) { found.append(text); });
    }

    std::atomic<qint64> nowNs { 0 };
    QRCamera camera { authorized, [this] { return std::chrono::nanoseconds(nowNs.load()); } };
    QStringList found;
};

// The threads of this process named `name`. A thread names itself once it runs and leaves the
// list a moment after it ended, so counts are waited for.
int threadsNamed(const QByteArray& name)
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) {
            ++count;
        }
    }
    return count;
}

// Whether a library whose file name holds `part` is loaded into this process.
bool loaded(const QByteArray& part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
}

TEST_F(QRCameraTest, StartsIdle)
{
    QRCamera fresh(authorized, standingTime);
    EXPECT_EQ(fresh.state(), QRCamera::State::Starting);
    EXPECT_FALSE(fresh.asking());
}

// Until a start, the reader makes nothing of the multimedia stack: no sink, no thread, no
// backend loaded; the stop lets the sink and the thread go again.
TEST(QRCameraReader, ExistsOnlyWhileStarted)
{
    const bool backendBefore = loaded("libgstreamer");
    const int threadsBefore = threadsNamed("qr-camera");
    QRCamera camera(authorized, standingTime);
    QSignalSpy sinks(&camera, &QRCamera::videoSinkChanged);
    EXPECT_EQ(camera.videoSink(), nullptr);
    EXPECT_EQ(threadsNamed("qr-camera"), threadsBefore);
    if (!backendBefore) {
        EXPECT_FALSE(loaded("libgstreamer")) << "the media backend was loaded before the camera started";
    }

    camera.start([](const QString&) {});
    EXPECT_NE(camera.videoSink(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return threadsNamed("qr-camera") == threadsBefore + 1; }, 5000));
    EXPECT_EQ(sinks.count(), 1);

    camera.stop();
    EXPECT_EQ(camera.videoSink(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return threadsNamed("qr-camera") == threadsBefore; }, 5000));
    EXPECT_EQ(sinks.count(), 2);

    // Refused: nothing to read with, so nothing is made.
    QRCamera refused([] { return QRCamera::Access::Denied; }, standingTime);
    refused.start([](const QString&) {});
    EXPECT_EQ(refused.videoSink(), nullptr);
}

TEST_F(QRCameraTest, AHandoffCodeIsDeliveredOncePerStart)
{
    start();
    EXPECT_TRUE(feed(qrImage(handoffLink), 1s));
    EXPECT_EQ(found, QStringList { handoffLink });
    // Found: later frames are not even looked at, though the camera keeps running.
    EXPECT_FALSE(feed(qrImage(otherHandoffLink), 2s));
    EXPECT_EQ(found, QStringList { handoffLink });

    camera.stop();
    start();
    EXPECT_TRUE(feed(qrImage(otherHandoffLink), 3s));
    EXPECT_EQ(found, (QStringList { handoffLink, otherHandoffLink }));
}

TEST_F(QRCameraTest, OtherCodesAreIgnored)
{
    start();
    EXPECT_TRUE(feed(qrImage(webAddress), 1s));
    EXPECT_TRUE(feed(qrImage(QStringLiteral("skerrow:add?p=x")), 2s));
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(feed(sideBySide({ qrImage(webAddress), qrImage(handoffLink) }), 3s));
    EXPECT_EQ(found, QStringList { handoffLink });
}

TEST_F(QRCameraTest, TwoHandoffCodesInOneFrameDeliverOnlyOne)
{
    start();
    EXPECT_TRUE(feed(sideBySide({ qrImage(handoffLink), qrImage(otherHandoffLink) }), 1s));
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found.first() == handoffLink || found.first() == otherHandoffLink);
}

TEST_F(QRCameraTest, StopStopsDelivery)
{
    // A frame already on its way when the scanner closes is not delivered: sometimes the worker
    // has not taken it yet, sometimes it is being read, sometimes its finding is queued.
    const QVideoFrame frame = frameOf(qrImage(handoffLink));
    for (int attempt = 0; attempt < 10; ++attempt) {
        start();
        camera.videoSink()->setVideoFrame(frame);
        camera.stop();
        ManualClock::settle();
    }
    EXPECT_TRUE(found.isEmpty());

    // The camera reads again after a stop.
    start();
    EXPECT_TRUE(feed(qrImage(handoffLink), 1s));
    EXPECT_EQ(found, QStringList { handoffLink });
}

TEST_F(QRCameraTest, AtMostOneFrameIn150MillisecondsIsExamined)
{
    start();
    const QImage picture = qrImage(webAddress);
    EXPECT_TRUE(feed(picture, 1000ms));
    EXPECT_FALSE(feed(picture, 1100ms));
    EXPECT_TRUE(feed(picture, 1200ms));
    EXPECT_FALSE(feed(picture, 1350ms));
    EXPECT_TRUE(feed(picture, 1351ms));
}

TEST_F(QRCameraTest, AnEmptyFrameIsSkippedWithoutCountingAsALook)
{
    start();
    EXPECT_TRUE(feed(qrImage(webAddress), 1000ms));
    nowNs = std::chrono::nanoseconds(1200ms).count();
    QSignalSpy done(&camera, &QRCamera::frameDone);
    camera.videoSink()->setVideoFrame(QVideoFrame());
    ASSERT_TRUE(done.wait(5000));
    EXPECT_FALSE(done.first().first().toBool());
    // Had the empty frame counted, this one would come too soon after it.
    EXPECT_TRUE(feed(qrImage(handoffLink), 1300ms));
    EXPECT_EQ(found, QStringList { handoffLink });
}

TEST_F(QRCameraTest, RefusedAccessShowsDenied)
{
    QRCamera refused([] { return QRCamera::Access::Denied; }, standingTime);
    QSignalSpy changes(&refused, &QRCamera::stateChanged);
    refused.start([](const QString&) {});
    EXPECT_EQ(refused.state(), QRCamera::State::Denied);
    EXPECT_EQ(changes.count(), 1);
    refused.stop();
    EXPECT_EQ(refused.state(), QRCamera::State::Denied);
}

TEST_F(QRCameraTest, AMachineWithoutACameraShowsNoCamera)
{
    if (!QMediaDevices::videoInputs().isEmpty()) {
        GTEST_SKIP() << "this machine has a camera";
    }
    start();
    EXPECT_EQ(camera.state(), QRCamera::State::NoCamera);
    camera.stop();
    EXPECT_EQ(camera.state(), QRCamera::State::NoCamera);
}

TEST(QRCameraLifetime, DestroyedWithAFrameInFlightDeliversNothingAndStopsItsThread)
{
    // Sometimes the worker is still reading when the camera goes, sometimes its finding is
    // already queued for the main thread: neither may reach the closure of a camera that is gone,
    // and the destructor must not hang on its worker.
    QStringList found;
    const QVideoFrame frame = frameOf(qrImage(handoffLink));
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto camera = std::make_unique<QRCamera>(authorized, standingTime);
        camera->start([&found](const QString& text) { found.append(text); });
        camera->videoSink()->setVideoFrame(frame);
        camera.reset();
        ManualClock::settle();
    }
    EXPECT_TRUE(found.isEmpty());
}
