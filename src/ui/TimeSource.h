#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>

// The time that animations and timed sequences of the views run on. Views take it from
// TimeSource::shared(); the live one follows the monotonic clock, and a test installs a manual
// one that it steps, so a ten-second loop runs in a few milliseconds and a frame can be checked
// at any given time.
class TimeSource : public QObject
{
    Q_OBJECT
public:
    using Step = std::function<void()>;

    ~TimeSource() override;

    // Milliseconds from an arbitrary origin; never goes back.
    [[nodiscard]] virtual qint64 now() const = 0;
    // Runs `step` once `delay` milliseconds have passed, unless `context` is gone by then or the
    // returned id was cancelled. Ids are never 0.
    virtual quint64 after(qint64 delay, QObject* context, Step step) = 0;
    virtual void cancel(quint64 id) = 0;

    // While at least one hold is taken, frame() is emitted about sixty times a second; running
    // animations take one so that their widgets repaint.
    void holdFrames();
    void releaseFrames();
    [[nodiscard]] bool framesHeld() const { return m_holds > 0; }

    // The source views use: the live one unless a test installed another.
    static TimeSource& shared();
    // Installs `source` (not owned) as the shared one; nullptr goes back to the live one.
    static void setShared(TimeSource* source);

Q_SIGNALS:
    void frame();

protected:
    // Frames became wanted (true) or no longer wanted (false).
    virtual void framesWanted(bool wanted) = 0;

private:
    int m_holds = 0;
};
