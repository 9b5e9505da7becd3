#pragma once

#include "platform/CancelToken.h"
#include "shell/StatusMenuHeader.h"
#include "tunnel/HealthCheck.h"
#include "ui/TunnelIcon.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class QAction;
class QMenu;
class QTimer;
class StatRow;
class TunnelModel;

// The menu that drops from the status item on a right click: a header with the tunnel's state
// and server (choosing it opens the panel), then, while the tunnel is on, the protocols with
// their delays, the current speeds and this session's totals, and the quit item.
//
// A loop samples the local proxy's control API every 3 s while the menu is closed and every
// second while it is open, so that a recent sample is at hand for the speed when it opens. Speeds
// are measured on the monotonic clock: a step of the wall clock between two samples changes
// nothing. Main thread only.
class StatusMenu : public QObject
{
    Q_OBJECT
public:
    using Stats = HealthCheck::Stats;
    struct Speed
    {
        double down = 0;
        double up = 0;
    };
    struct Header
    {
        QString title;
        QString subtitle;
        TunnelIcon::State icon = TunnelIcon::State::Disconnected;
    };

    // The protocols in the order listed: their names in the proxy's statistics, and labels.
    static const QList<std::pair<QString, QString>>& protocols();
    // The figures a demonstration shows.
    static Stats demoStats();
    static constexpr Speed demoSpeed { 2'450'000, 186'000 };
    // Samples this close or closer give no speed.
    static constexpr std::chrono::milliseconds minimumSpacing { 300 };
    static constexpr std::chrono::seconds closedInterval { 3 };
    static constexpr std::chrono::seconds openInterval { 1 };

    // `model` and `clock` must outlive the menu. Starts the sampling loop.
    StatusMenu(TunnelModel& model, Clock& clock, QString productName, QObject* parent = nullptr);
    ~StatusMenu() override;

    [[nodiscard]] QMenu* menu() const { return m_menu.get(); }
    // Runs after the menu has closed.
    std::function<void()> onClose;
    // Runs when the header is chosen.
    std::function<void()> onOpenPanel;

    [[nodiscard]] const std::optional<Stats>& stats() const { return m_stats; }
    [[nodiscard]] const std::optional<Speed>& speed() const { return m_speed; }
    [[nodiscard]] bool isOpen() const { return m_isOpen; }
    // The value rows of the current build, by key ("proto.reality", "speed.down", "uptime", …).
    [[nodiscard]] StatRow* row(const QString& key) const { return m_rows.value(key); }
    [[nodiscard]] StatusMenuHeader* header() const { return m_header; }

    // One sample of the control API, applied when it arrives.
    QCoro::Task<> sample();
    // Fills the menu anew (what showing it does first).
    void build();
    // The menu shows / went away.
    void opened();
    void closed();
    // Header and rows from the model and the latest figures.
    void updateValues();

    // What the header says for the model's state.
    [[nodiscard]] static Header headerFor(const TunnelModel& model);
    // Decimal units, with digits even for nothing ("0 bytes", "96.4 MB", "1.28 GB").
    [[nodiscard]] static QString bytes(qint64 count);
    // Bytes per second in kilobytes, megabytes or gigabytes ("186 KB/s", "2.5 MB/s").
    [[nodiscard]] static QString rate(double bytesPerSecond);
    // "Under a minute", else at most two of days, hours and minutes ("2h 14m").
    [[nodiscard]] static QString connectedFor(qint64 seconds);

private:
    QCoro::Task<> loop();
    void addRow(const QString& key);
    void addSection(const QString& title);

    TunnelModel& m_model;
    Clock& m_clock;
    QString m_productName;
    std::unique_ptr<QMenu> m_menu;
    std::optional<Stats> m_stats;
    struct Sample
    {
        Stats stats;
        std::chrono::nanoseconds time;
    };
    std::optional<Sample> m_lastSample;
    std::optional<Speed> m_speed;
    bool m_isOpen = false;
    QTimer* m_refresh = nullptr;
    QHash<QString, StatRow*> m_rows;
    QPointer<StatusMenuHeader> m_header;
    QPointer<QAction> m_headerItem;
    // Ends the loop and every sample in flight when the menu goes.
    CancelToken m_life;
};
