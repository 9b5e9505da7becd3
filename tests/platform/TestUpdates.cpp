/*
 * Drives the Updates wrapper with a FakeEngine that appends each call to a shared log. The engine
 * factory logs "make" and the bring-to-front callback logs "front", so the log's order shows what
 * the wrapper did and when. The fixture keeps a raw pointer to the engine it made, through which
 * tests call the delegate the wrapper registered and emit the engine's signals.
 */
#include "platform/Updates.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Records what the wrapper asks of it; the test drives its delegate and its can-check value.
class FakeEngine : public UpdateEngine
{
public:
    explicit FakeEngine(QStringList* log)
        : m_log(log)
    {
    }

    // Keeps the delegate the wrapper passes in, so a test can answer as the engine would and check
    // that the delegate is the wrapper itself.
    void start(Delegate* delegate) override
    {
        this->delegate = delegate;
        m_log->append(QStringLiteral("start"));
    }
    [[nodiscard]] bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { m_log->append(QStringLiteral("check")); }

    Delegate* delegate = nullptr;
    bool canCheck = false;

private:
    QStringList* m_log;
};

const QString key = QStringLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");

AppcastItem release(const QString& shown)
{
    AppcastItem item;
    item.version = 7;
    item.displayVersion = shown;
    return item;
}

class UpdatesTest : public ::testing::Test
{
protected:
    // initial becomes the engine's canCheck before the wrapper starts it; engine stays null unless
    // the wrapper runs the factory.
    std::unique_ptr<Updates> make(const QString& publicKey, const QStringList& arguments = {}, bool initial = false)
    {
        return std::make_unique<Updates>(
            publicKey, arguments,
            [this, initial] {
                log.append(QStringLiteral("make"));
                auto made = std::make_unique<FakeEngine>(&log);
                made->canCheck = initial;
                engine = made.get();
                return made;
            },
            [this] { log.append(QStringLiteral("front")); });
    }

    QStringList log;
    FakeEngine* engine = nullptr;
};

TEST_F(UpdatesTest, WithoutAKeyOrInADemoNothingIsMade)
{
    // Three disabled cases: no public key; a demo-state argument after the program name; and an
    // empty demo-state value as the only argument.
    for (const auto& [publicKey, arguments] : { std::pair { QString(), QStringList() },
             std::pair { key, QStringList { QStringLiteral("skerrow"), QStringLiteral("--demo-state=connected") } },
             std::pair { key, QStringList { QStringLiteral("--demo-state=") } } }) {
        log.clear();
        const auto updates = make(publicKey, arguments, true);
        EXPECT_FALSE(updates->enabled());
        EXPECT_FALSE(updates->canCheck());
        EXPECT_FALSE(updates->pending());
        updates->check();
        // Only the bringing to front: no engine, so no check and no traffic.
        EXPECT_EQ(log, QStringList { QStringLiteral("front") });
    }
}

TEST_F(UpdatesTest, EnabledStartsTheEngineAtOnceAndMirrorsItsValue)
{
    const auto updates = make(key, { QStringLiteral("skerrow"), QStringLiteral("--popover") }, true);
    EXPECT_TRUE(updates->enabled());
    // The constructor alone makes and starts the engine, with no further call from the test.
    EXPECT_EQ(log, (QStringList { QStringLiteral("make"), QStringLiteral("start") }));
    EXPECT_EQ(engine->delegate, updates.get());
    EXPECT_TRUE(updates->canCheck());

    QSignalSpy changed(updates.get(), &Updates::changed);
    Q_EMIT engine->canCheckForUpdatesChanged(false);
    EXPECT_FALSE(updates->canCheck());
    EXPECT_EQ(changed.count(), 1);
    // A repeated false emits nothing: changed fires only when the mirrored value differs.
    Q_EMIT engine->canCheckForUpdatesChanged(false);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(UpdatesTest, CheckBringsTheApplicationForwardFirst)
{
    const auto updates = make(key);
    log.clear();
    updates->check();
    EXPECT_EQ(log, (QStringList { QStringLiteral("front"), QStringLiteral("check") }));
}

TEST_F(UpdatesTest, DelegateAnswers)
{
    const auto updates = make(key);
    UpdateEngine::Delegate& delegate = *engine->delegate;
    EXPECT_TRUE(delegate.supportsGentleScheduledUpdateReminders());
    for (const bool focus : { false, true }) {
        // The wrapper never takes over showing a scheduled release, with or without focus.
        EXPECT_FALSE(delegate.shouldHandleShowingScheduledUpdate(release(QStringLiteral("1.2")), focus));
    }

    QSignalSpy pendingChanged(updates.get(), &Updates::pendingChanged);
    QSignalSpy changed(updates.get(), &Updates::changed);
    // A release left to the application to announce.
    delegate.willHandleShowingUpdate(false, release(QStringLiteral("1.2")));
    EXPECT_EQ(updates->pending(), QStringLiteral("1.2"));
    EXPECT_EQ(pendingChanged.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    delegate.didReceiveUserAttention(release(QStringLiteral("1.2")));
    EXPECT_FALSE(updates->pending());

    delegate.willHandleShowingUpdate(false, release(QStringLiteral("1.3")));
    EXPECT_EQ(updates->pending(), QStringLiteral("1.3"));
    delegate.willFinishUpdateSession();
    EXPECT_FALSE(updates->pending());

    // A release the updater shows itself (a user's check) leaves nothing pending.
    delegate.willHandleShowingUpdate(false, release(QStringLiteral("1.4")));
    delegate.willHandleShowingUpdate(true, release(QStringLiteral("1.4")));
    EXPECT_FALSE(updates->pending());
    // Six changes: set to 1.2, cleared by attention, set to 1.3, cleared at session end, set to
    // 1.4, cleared when the updater shows it.
    EXPECT_EQ(pendingChanged.count(), 6);
}

TEST_F(UpdatesTest, CanCheckFromAnotherThreadLandsOnTheMainThread)
{
    const auto updates = make(key);
    QThread* seenOn = nullptr;
    QObject::connect(
        updates.get(), &Updates::canCheckChanged, updates.get(), [&seenOn] { seenOn = QThread::currentThread(); },
        Qt::DirectConnection);

    // The emission comes from a plain std::thread with no Qt event loop.
    std::thread other([this] { Q_EMIT engine->canCheckForUpdatesChanged(true); });
    other.join();
    // Not assigned from the other thread: it arrives through the main thread's event loop.
    EXPECT_FALSE(updates->canCheck());
    QSignalSpy spy(updates.get(), &Updates::canCheckChanged);
    // The spy's wait runs the main event loop, where the value is applied and canCheckChanged
    // emitted.
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_TRUE(updates->canCheck());
    // With a direct connection the lambda runs on the emitting thread, so this shows the signal
    // came from the main thread.
    EXPECT_EQ(seenOn, QThread::currentThread());
}

} // namespace
