#include "handoff/QRCamera.h"

#include "handoff/Handoff.h"
#include "handoff/QRFrameReader.h"
#include "platform/Publish.h"

#include <QCamera>
#include <QCameraDevice>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>

// What the sink's thread, the worker thread and the main thread share.
struct QRCamera::Shared
{
    // The newest frame not yet examined, with the start it arrived under. A newer frame
    // replaces it, so frames never queue up behind a slow examination.
    std::mutex mutex;
    std::optional<std::pair<QVideoFrame, quint64>> slot;
    // The start frames are read for; 0 while stopped.
    std::atomic<quint64> active { 0 };
    std::atomic<qint64> intervalNs { std::chrono::nanoseconds(std::chrono::milliseconds(150)).count() };
    // Set once before the worker starts; read only there afterwards.
    MonotonicSource now;

    // Worker thread only.
    quint64 doneGeneration = 0;
    std::optional<std::chrono::nanoseconds> lastLook;
};

// What a start brings in and the stop lets go. The members go in reverse order; the destructor
// first stops what feeds the sink and the worker, so nothing reaches them while they go.
struct QRCamera::Reader
{
    QVideoSink sink;
    QThread thread;
    // Lives on the thread; deleted once the thread has ended.
    QObject* worker = new QObject;
    std::unique_ptr<QMediaCaptureSession> session;
    std::unique_ptr<QCamera> camera;

    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    ~Reader()
    {
        // The capture hands frames over on a thread of its own: once the camera and its
        // session are gone no frame is on its way any more.
        QObject::disconnect(&sink, nullptr, &sink, nullptr);
        camera.reset();
        session.reset();
        // An examination under way ends before the thread does; queued ones are dropped with
        // the worker.
        thread.quit();
        thread.wait();
        delete worker;
    }
};

QRCamera::QRCamera(AccessQuery access, MonotonicSource now, QObject* parent)
    : QObject(parent)
    , m_access(std::move(access))
    , m_shared(std::make_shared<Shared>())
{
    m_shared->now = std::move(now);
}

QRCamera::~QRCamera()
{
    m_shared->active = 0;
    m_reader.reset();
}

QVideoSink* QRCamera::videoSink() const
{
    return m_reader ? &m_reader->sink : nullptr;
}

void QRCamera::makeReader()
{
    if (m_reader) {
        return;
    }
    m_reader = std::make_unique<Reader>();
    QObject* worker = m_reader->worker;
    m_reader->thread.setObjectName(QStringLiteral("qr-camera"));
    worker->moveToThread(&m_reader->thread);
    m_reader->thread.start();
    // The capture pipeline may hand over frames on a thread of its own; taking them directly
    // keeps the main thread out of the way of every frame.
    connect(
        &m_reader->sink, &QVideoSink::videoFrameChanged, &m_reader->sink,
        [this, worker](const QVideoFrame& frame) { frameArrived(frame, worker); }, Qt::DirectConnection);
    Q_EMIT videoSinkChanged();
}

void QRCamera::dropReader()
{
    if (!m_reader) {
        return;
    }
    m_reader.reset();
    // The thread has ended: a frame still waiting in the slot is nobody's any more.
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->slot.reset();
    }
    Q_EMIT videoSinkChanged();
}

QRCamera::Access QRCamera::liveAccess()
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        // Nothing to refuse; setting up finds no camera.
        return Access::Authorized;
    }
    const QString path = QString::fromUtf8(device.id());
    if (path.startsWith(u'/') && QFileInfo::exists(path)
        && ::access(QFileInfo(path).absoluteFilePath().toLocal8Bit().constData(), R_OK | W_OK) != 0) {
        return Access::Denied;
    }
    return Access::Authorized;
}

void QRCamera::setLookInterval(std::chrono::milliseconds interval)
{
    m_shared->intervalNs = std::chrono::nanoseconds(interval).count();
}

void QRCamera::start(std::function<void(const QString&)> found)
{
    m_found = std::move(found);
    m_wanted = true;
    // A new start reads afresh: a code already delivered does not block the next one.
    m_shared->active = ++m_generation;
    if (m_access() == Access::Denied) {
        dropReader();
        setState(State::Denied);
        return;
    }
    makeReader();
    configure();
}

void QRCamera::stop()
{
    m_wanted = false;
    m_shared->active = 0;
    // The next start sets the camera up again, which takes a moment; what the reader holds, the
    // newest frames among it, is worth more to the rest of the desktop in the meantime.
    dropReader();
}

void QRCamera::configure()
{
    if (!m_wanted || !m_reader) {
        return;
    }
    if (m_reader->camera) {
        m_reader->camera->start();
        setState(State::Running);
        return;
    }
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        setState(State::NoCamera);
        return;
    }
    m_reader->session = std::make_unique<QMediaCaptureSession>();
    m_reader->camera = std::make_unique<QCamera>(device);
    connect(m_reader->camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error) {
        // The device exists but gives no picture: to the user that is the same as no camera.
        if (error != QCamera::NoError) {
            setState(State::NoCamera);
        }
    });
    m_reader->session->setCamera(m_reader->camera.get());
    m_reader->session->setVideoSink(&m_reader->sink);
    m_reader->camera->start();
    setState(State::Running);
}

void QRCamera::frameArrived(const QVideoFrame& frame, QObject* worker)
{
    const quint64 generation = m_shared->active;
    if (generation == 0) {
        return;
    }
    bool wake = false;
    {
        std::lock_guard lock(m_shared->mutex);
        wake = !m_shared->slot.has_value();
        m_shared->slot.emplace(frame, generation);
    }
    if (wake) {
        QMetaObject::invokeMethod(
            worker, [this] { examine(); }, Qt::QueuedConnection);
    }
}

// Runs on the worker thread; touches only the shared part and posts its findings.
void QRCamera::examine()
{
    Shared& shared = *m_shared;
    std::optional<std::pair<QVideoFrame, quint64>> taken;
    {
        std::lock_guard lock(shared.mutex);
        taken.swap(shared.slot);
    }
    if (!taken) {
        return;
    }
    const auto& [frame, generation] = *taken;
    const bool examined = examineFrame(frame, generation);
    QMetaObject::invokeMethod(
        this, [this, examined] { Q_EMIT frameDone(examined); }, Qt::QueuedConnection);
}

bool QRCamera::examineFrame(const QVideoFrame& frame, quint64 generation)
{
    Shared& shared = *m_shared;
    if (generation != shared.active || shared.doneGeneration == generation || !frame.isValid()) {
        return false;
    }
    const auto at = shared.now();
    if (shared.lastLook && at - *shared.lastLook <= std::chrono::nanoseconds(shared.intervalNs.load())) {
        return false;
    }
    shared.lastLook = at;
    const QString prefix = Handoff::scheme + QStringLiteral("://");
    for (const QString& text : QRFrameReader::read(frame)) {
        if (text.startsWith(prefix)) {
            shared.doneGeneration = generation;
            QMetaObject::invokeMethod(
                this, [this, generation, text] { deliver(generation, text); }, Qt::QueuedConnection);
            break;
        }
    }
    return true;
}

void QRCamera::deliver(quint64 generation, const QString& text)
{
    // A stop, or a newer start, since the frame was taken: this code is no longer wanted.
    if (!m_wanted || generation != m_generation || !m_found) {
        return;
    }
    m_found(text);
}

void QRCamera::setState(State state)
{
    publish(this, m_state, state, &QRCamera::stateChanged);
}
