#pragma once

#include "platform/AppcastItem.h"

#include <QObject>

// The updater under the Updates wrapper: it checks the feed on its own schedule and when asked,
// shows its own dialogs, and installs. It asks its delegate how a release found by a scheduled
// check is to be shown and tells it what the user sees.
class UpdateEngine : public QObject
{
    Q_OBJECT
public:
    // Called on the thread the engine was made on.
    class Delegate
    {
    public:
        virtual ~Delegate() = default;

        // A release found by a scheduled check may wait, without a window, for the application
        // to announce it.
        [[nodiscard]] virtual bool supportsGentleScheduledUpdateReminders() const = 0;
        // Whether the engine itself shows a release that a scheduled check found.
        [[nodiscard]] virtual bool shouldHandleShowingScheduledUpdate(
            const AppcastItem& item, bool immediateFocus) const = 0;
        // A release is about to be offered: by the engine's own dialog when `handleShowing`, or
        // left to the application otherwise.
        virtual void willHandleShowingUpdate(bool handleShowing, const AppcastItem& item) = 0;
        // The user turned to a release that was waiting to be announced.
        virtual void didReceiveUserAttention(const AppcastItem& item) = 0;
        // The check, and whatever it offered, is over.
        virtual void willFinishUpdateSession() = 0;
    };

    using QObject::QObject;

    // Starts the schedule. The delegate must outlive the engine.
    virtual void start(Delegate* delegate) = 0;
    // Whether a user-initiated check may be started now.
    [[nodiscard]] virtual bool canCheckForUpdates() const = 0;
    // A user-initiated check, with its dialogs; nothing when one cannot be started now.
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    // canCheckForUpdates() changed; may be emitted on any thread.
    void canCheckForUpdatesChanged(bool canCheck);
};
