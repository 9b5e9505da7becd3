#pragma once

#include "platform/UpdateEngine.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The application's view of its updater: whether updating is on at all, whether a check may be
// started now, and the version of a release that a scheduled check found and left to the
// application to announce (the settings page offers it, the gear shows a badge). Main thread.
class Updates : public QObject, public UpdateEngine::Delegate
{
    Q_OBJECT
public:
    // Makes the running engine; called once, and only when updating is enabled.
    using EngineFactory = std::function<std::unique_ptr<UpdateEngine>()>;

    // Updating is enabled when `publicKey` is not empty and no launch argument asks for a demo
    // state; then the engine is made and started at once. `bringToFront` is called before a
    // user-initiated check so that the updater's dialogs come to the front.
    Updates(const QString& publicKey, const QStringList& arguments, EngineFactory makeEngine,
        std::function<void()> bringToFront, QObject* parent = nullptr);
    ~Updates() override;

    static bool isEnabled(const QString& publicKey, const QStringList& arguments);

    [[nodiscard]] bool enabled() const { return m_enabled; }
    [[nodiscard]] bool canCheck() const { return m_canCheck; }
    [[nodiscard]] const std::optional<QString>& pending() const { return m_pending; }

    // A user-initiated check.
    void check();

    // The engine's questions and notices.
    [[nodiscard]] bool supportsGentleScheduledUpdateReminders() const override;
    [[nodiscard]] bool shouldHandleShowingScheduledUpdate(const AppcastItem& item, bool immediateFocus) const override;
    void willHandleShowingUpdate(bool handleShowing, const AppcastItem& item) override;
    void didReceiveUserAttention(const AppcastItem& item) override;
    void willFinishUpdateSession() override;

Q_SIGNALS:
    void changed();
    void canCheckChanged();
    void pendingChanged();

private:
    void setCanCheck(bool canCheck);
    void setPending(const std::optional<QString>& pending);

    const bool m_enabled;
    bool m_canCheck = false;
    std::optional<QString> m_pending;
    std::function<void()> m_bringToFront;
    std::unique_ptr<UpdateEngine> m_engine;
};
