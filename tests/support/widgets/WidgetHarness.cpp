/*
 * Fixes how widgets look and behave under test. The environment and application setup pin the
 * platform, scale, DPI, theme, font and motion, and a message handler turns warnings from the
 * symbol category into failures of the running test. show() sizes and displays a widget and
 * settle() pumps events. grab() and pixel() render the widget into an image. The pointer helpers
 * send their events straight to one widget. near() and over() compare and blend colours for pixel
 * checks.
 */
#include "support/widgets/WidgetHarness.h"

#include "ui/Motion.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Holds the handler that was in place before, so every message still reaches it after the glyph
// check.
QtMessageHandler previousHandler = nullptr;

void failOnMissingGlyph(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only warnings or worse from the symbol category fail the test. Every message is passed on
    // afterwards whatever its type.
    if (type >= QtWarningMsg && context.category && qstrcmp(context.category, "skerrow.ui.symbols") == 0) {
        ADD_FAILURE() << "a view drew a symbol without a glyph: " << message.toStdString();
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

} // namespace

namespace WidgetHarness {

void prepareEnvironment()
{
    // A test run under a real X server (the tray tests) keeps the platform it was given.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("QT_SCALE_FACTOR", "1");
    // Removes the per-screen and automatic scale settings so that a QT_SCALE_FACTOR of 1 is the
    // only scale in force.
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    qputenv("QT_FONT_DPI", "96");
    qputenv("SKERROW_REDUCE_MOTION", "1");
}

void prepareApplication()
{
    Theme::apply(Theme::Appearance::Light);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    Motion::overrideReduced(true);
    // The offscreen pointer starts inside where windows open: every shown widget would begin
    // hovered. Tests move the pointer themselves.
    QCursor::setPos(-1000, -1000);
    // Installed after the application exists and kept for the whole run, so it covers every test.
    previousHandler = qInstallMessageHandler(failOnMissingGlyph);
}

void settle()
{
    // Several rounds give events a chance to run when they were posted while earlier ones were
    // being handled.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void show(QWidget* widget, int width)
{
    widget->ensurePolished();
    if (QLayout* layout = widget->layout()) {
        layout->activate();
    }
    // Takes the height from heightForWidth when the widget supports it, else from the size hint.
    // The height is clamped to at least 1 so the window never has zero height.
    const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    widget->resize(width, std::max(height, 1));
    widget->show();
    settle();
    // Activates the layout again after the widget has been shown and events have run, then settles
    // once more so that any resulting change is painted.
    if (QLayout* layout = widget->layout()) {
        layout->activate();
    }
    settle();
}

QImage grab(QWidget* widget)
{
    settle();
    // The image is filled with the window colour before rendering, so the parts the widget leaves
    // transparent show its background.
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    image.fill(widget->palette().color(QPalette::Window));
    widget->render(&image);
    return image;
}

QString savePicture(QWidget* widget, const QString& name)
{
    // The folder name comes from the build definition, and mkpath creates it when it is missing.
    const QString folder = QStringLiteral(SKERROW_TEST_PICTURES);
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    grab(widget).save(path, "PNG");
    return path;
}

QColor pixel(QWidget* widget, QPoint at)
{
    return grab(widget).pixelColor(at);
}

void enter(QWidget* widget, QPoint at)
{
    const QPointF local(at);
    // Sends an enter event with local and global positions, then a move to the same point, so code
    // that tracks the pointer position also sees where the pointer is.
    QEnterEvent event(local, local, QPointF(widget->mapToGlobal(at)));
    QCoreApplication::sendEvent(widget, &event);
    move(widget, at);
}

void move(QWidget* widget, QPoint at)
{
    const QPointF local(at);
    QMouseEvent event(
        QEvent::MouseMove, local, local, QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

void click(QWidget* widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// Compares alpha too, so a translucent colour and an opaque one with the same RGB are not near.
bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QColor over(const QColor& top, const QColor& under)
{
    // Source-over blending per channel, and the result is opaque. Example: white at alpha 0.5 over
    // black gives 0.5 in each channel, about 128.
    const qreal a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + under.redF() * (1 - a)),
        static_cast<float>(top.greenF() * a + under.greenF() * (1 - a)),
        static_cast<float>(top.blueF() * a + under.blueF() * (1 - a)));
}

} // namespace WidgetHarness
