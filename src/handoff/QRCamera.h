#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// Reads hand-off QR codes with the computer's camera: the camera's frames reach a video sink,
// a worker thread looks at a few of them per second with a QR reader, and the first code that is
// a hand-off link is handed to the caller on the main thread, once per start. Main thread only.
class QRCamera : public QObject
{
    Q_OBJECT
public:
    // What the scanner page shows.
    enum class State { Starting, Running, NoCamera, Denied };
    Q_ENUM(State)

    // Whether this user may use the camera. There is no permission prompt here: a camera whose
    // device the user cannot open counts as refused.
    enum class Access { Authorized, Denied };
    using AccessQuery = std::function<Access()>;
    // A monotonic time, read on the worker thread: the live one is a LiveClock's monotonic(),
    // tests give their own.
    using MonotonicSource = std::function<std::chrono::nanoseconds()>;

    // `access` is asked at every start (the live rule is liveAccess); `now` measures the
    // interval between examined frames.
    QRCamera(AccessQuery access, MonotonicSource now, QObject* parent = nullptr);
    ~QRCamera() override;

    [[nodiscard]] State state() const { return m_state; }
    // A system permission prompt is up. Never true here, since access is not asked for.
    [[nodiscard]] bool asking() const { return m_asking; }

    // Where the camera's frames arrive: the preview paints from it, and tests feed frames into
    // it with QVideoSink::setVideoFrame.
    [[nodiscard]] QVideoSink* videoSink() const { return m_sink; }

    // Starts reading; `found` gets the first hand-off link seen after this start.
    void start(std::function<void(const QString&)> found);
    void stop();

    // At most one frame in this interval is examined; the default is 150 ms.
    void setLookInterval(std::chrono::milliseconds interval);

    // The live access rule: refused when the default camera's device exists but cannot be
    // opened for reading and writing by this user.
    static Access liveAccess();

Q_SIGNALS:
    void changed();
    void stateChanged();
    void askingChanged();
    // The worker thread is through with a frame: `examined` when it was searched for codes,
    // false when it was skipped (stopped, already found, or too soon after the last one).
    // For observers such as tests.
    void frameDone(bool examined);

private:
    struct Shared;

    void configure();
    void setState(State state);
    void frameArrived(const QVideoFrame& frame);
    void examine();
    bool examineFrame(const QVideoFrame& frame, quint64 generation);
    void deliver(quint64 generation, const QString& text);

    AccessQuery m_access;
    State m_state = State::Starting;
    bool m_asking = false;
    bool m_wanted = false;
    bool m_configured = false;
    quint64 m_generation = 0;
    std::function<void(const QString&)> m_found;
    QVideoSink* m_sink = nullptr;
    QMediaCaptureSession* m_session = nullptr;
    QCamera* m_camera = nullptr;
    std::shared_ptr<Shared> m_shared;
    QThread m_thread;
    QObject* m_worker = nullptr;
};
