#pragma once

#include "handoff/QRCamera.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class CameraPreview;
class PanelButton;
class PlainLabel;
class QStackedLayout;

// The camera scanner: a dark rounded window that shows the live picture with a dashed aiming
// frame while the camera starts or runs, or says why there is no picture (no camera, or camera
// access refused); under it the instructions and "Cancel".
class Scanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize windowSize { 280, 210 };

    static const QString noCameraText;
    static const QString deniedText;
    static const QString instructionText;
    static const QString holdText;

    // `camera` must outlive the scanner; `cancel` runs on "Cancel".
    Scanner(QRCamera& camera, std::function<void()> cancel, QWidget* parent = nullptr);

    // Shows the camera's state now.
    void refresh();

    // The text shown in the window instead of the picture; empty while the picture shows.
    [[nodiscard]] QString windowText() const;

private:
    QPointer<QRCamera> m_camera;
    QWidget* m_window;
    QStackedLayout* m_stack;
    CameraPreview* m_preview;
    QWidget* m_picture;
    PlainLabel* m_message;
};
