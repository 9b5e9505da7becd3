#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QVideoFrame;
class QVideoSink;

// Reads hand-off QR codes with the computer's camera: the camera's frames reach a video sink,
// a worker thread looks at a few of them per second with a QR reader, and the first code that is
// a hand-off link is handed to the caller on the main thread, once per start. Main thread only.
//
// The reader (the sink, the capture session and the worker thread) exists only between a start
// and a stop: the multimedia backend the sink brings in costs memory and start-up time that an
// application which seldom scans should not pay, so it is loaded at the first start and all the
// reader holds (frames included) goes again with the stop.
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

    // Where the camera's frames arrive while it is started: the preview paints from it, and
    // tests feed frames into it with QVideoSink::setVideoFrame. None before the first start, after
    // a stop, and when access is refused.
    [[nodiscard]] QVideoSink* videoSink() const;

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
    // The reader was made or let go: videoSink() is another one now.
    void videoSinkChanged();
    void askingChanged();
    // The worker thread is through with a frame: `examined` when it was searched for codes,
    // false when it was skipped (stopped, already found, or too soon after the last one).
    // For observers such as tests.
    void frameDone(bool examined);

private:
    struct Shared;
    struct Reader;

    void makeReader();
    void dropReader();
    void configure();
    void setState(State state);
    void frameArrived(const QVideoFrame& frame, QObject* worker);
    void examine();
    bool examineFrame(const QVideoFrame& frame, quint64 generation);
    void deliver(quint64 generation, const QString& text);

    AccessQuery m_access;
    State m_state = State::Starting;
    bool m_asking = false;
    bool m_wanted = false;
    quint64 m_generation = 0;
    std::function<void(const QString&)> m_found;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Reader> m_reader;
};
