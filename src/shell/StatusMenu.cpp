/*
 * Runs the tray's status menu: a header that opens the panel, a quit item, and, while the tunnel
 * is on, rows of protocol delays, speeds and session totals. A coroutine loop samples the tunnel's
 * statistics, more often while the menu is open, and derives speeds from the difference between
 * successive samples. The menu is rebuilt from scratch each time it is about to show. While it is
 * open, a one-second timer and every fresh sample rewrite the row values in place. The formatting
 * helpers turn byte counts, rates and durations into short text.
 */
#include "shell/StatusMenu.h"

#include "platform/Cancelled.h"
#include "platform/Clock.h"
#include "shell/StatRow.h"
#include "shell/StatusMenuHeader.h"
#include "shell/StatusMenuStyle.h"
#include "tunnel/SilentServerNotice.h"
#include "tunnel/TunnelModel.h"
#include "ui/MenuText.h"

#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QWidgetAction>

#include <cmath>

namespace {

const QString missing = QStringLiteral("—");

// One decimal unit step of a count: the number with `decimals` places, trailing zeros dropped.
QString scaled(double value, int decimals, const QString& unit)
{
    // The C locale fixes '.' as the decimal point, which the trimming below relies on; for example
    // 1.50 with two places becomes "1.5", and 2.00 becomes "2".
    QString number = QLocale::c().toString(value, 'f', decimals);
    // Only a number with a fractional part is trimmed, so the zeros of a whole number such as 120
    // stay.
    if (number.contains(QLatin1Char('.'))) {
        while (number.endsWith(QLatin1Char('0'))) {
            number.chop(1);
        }
        if (number.endsWith(QLatin1Char('.'))) {
            number.chop(1);
        }
    }
    return number + QLatin1Char(' ') + unit;
}

struct Unit
{
    double size;
    int decimals;
    const char* name;
};

// Kilobytes without decimals, megabytes with one, larger units with two; a unit is used once the
// count, rounded as that unit shows it, reaches one of it.
QString decimalUnits(double count, qsizetype firstUnit, qsizetype lastUnit)
{
    static const Unit units[] = { { 1e3, 0, "KB" }, { 1e6, 1, "MB" }, { 1e9, 2, "GB" }, { 1e12, 2, "TB" } };
    qsizetype chosen = firstUnit;
    // Each larger unit is taken once the count, rounded to the previous unit's decimals, shows as
    // 1000 or more. For example, 999 950 rounds to 1000 KB, so MB is chosen and the result is "1
    // MB".
    for (qsizetype i = firstUnit + 1; i <= lastUnit; ++i) {
        const double shown = std::pow(10.0, units[i - 1].decimals);
        if (std::round(count / units[i - 1].size * shown) / shown >= 1000.0) {
            chosen = i;
        }
    }
    const Unit& unit = units[chosen];
    return scaled(count / unit.size, unit.decimals, QString::fromLatin1(unit.name));
}

} // namespace

const QList<std::pair<QString, QString>>& StatusMenu::protocols()
{
    // The list's order is the order of the protocol rows in the menu.
    static const QList<std::pair<QString, QString>> all {
        { QStringLiteral("reality"), QStringLiteral("Reality") },
        { QStringLiteral("hy2"), QStringLiteral("Hysteria2") },
    };
    return all;
}

StatusMenu::Stats StatusMenu::demoStats()
{
    Stats stats;
    stats.downloaded = 1'284'000'000;
    stats.uploaded = 96'400'000;
    stats.connections = 43;
    stats.delays = { { QStringLiteral("reality"), 74 }, { QStringLiteral("hy2"), 81 } };
    stats.active = QStringLiteral("reality");
    return stats;
}

StatusMenu::StatusMenu(TunnelModel& model, Clock& clock, QString productName, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_clock(clock)
    , m_productName(std::move(productName))
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("statusMenu"));
    // The quit item's title lines up with the rows' labels (its blank image is there for that).
    auto* style = new StatusMenuStyle(StatRow::labelInset);
    // Parented to the menu, so the menu deletes it.
    style->setParent(m_menu.get());
    m_menu->setStyle(style);
    // Building right before showing makes the rows match whether the tunnel is on at that moment;
    // opened() then marks the menu open and asks for a fresh sample.
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        build();
        opened();
    });
    connect(m_menu.get(), &QMenu::aboutToHide, this, &StatusMenu::closed);
    loop();
}

StatusMenu::~StatusMenu()
{
    // Cancelling wakes any sleep or stats request the loop waits in, which then ends the loop.
    m_life.cancel();
    m_rows.clear();
}

QCoro::Task<> StatusMenu::loop()
{
    // A QPointer notices if the menu is deleted during an await, and the copied token stays usable
    // after the member is gone.
    const QPointer<StatusMenu> self(this);
    const CancelToken life = m_life;
    Clock& clock = m_clock;
    while (self && !life.isCancelled()) {
        auto one = sample();
        co_await one;
        if (!self) {
            co_return;
        }
        // The interval is chosen anew after every sample, from whether the menu is open.
        const std::chrono::milliseconds interval = m_isOpen ? openInterval : closedInterval;
        try {
            auto wait = clock.sleep(interval, life);
            co_await wait;
        } catch (const Cancelled&) {
            co_return;
        }
    }
}

QCoro::Task<> StatusMenu::sample()
{
    const QPointer<StatusMenu> self(this);
    // With the tunnel off, the figures and the speed baseline are all dropped, so after turning on
    // again a speed needs two new samples.
    if (!m_model.isOn()) {
        m_stats.reset();
        m_lastSample.reset();
        m_speed.reset();
        co_return;
    }
    if (m_model.demo()) {
        m_stats = demoStats();
        m_speed = demoSpeed;
        if (m_isOpen) {
            updateValues();
        }
        co_return;
    }

    std::optional<Stats> fresh;
    if (const HealthCheck* health = m_model.healthCheck()) {
        try {
            auto asked = health->stats(m_life);
            fresh = co_await asked;
        } catch (const Cancelled&) {
            co_return;
        }
        // The menu may have been deleted while the request was awaited; no member may be touched
        // then.
        if (!self) {
            co_return;
        }
    }
    if (!fresh) {
        // The previous sample stays the baseline for the next speed.
        m_stats.reset();
        m_speed.reset();
        co_return;
    }

    const std::chrono::nanoseconds now = m_clock.monotonic();
    // A speed needs a baseline and counters that did not fall. For example, 3 000 000 more bytes
    // downloaded over 2 s gives 1 500 000 bytes per second.
    if (m_lastSample && fresh->downloaded >= m_lastSample->stats.downloaded
        && fresh->uploaded >= m_lastSample->stats.uploaded) {
        const std::chrono::nanoseconds spacing = now - m_lastSample->time;
        // Samples closer together than minimumSpacing keep the previous speed, but the baseline
        // still moves to this sample.
        if (spacing > minimumSpacing) {
            const double seconds = std::chrono::duration<double>(spacing).count();
            m_speed = Speed { double(fresh->downloaded - m_lastSample->stats.downloaded) / seconds,
                double(fresh->uploaded - m_lastSample->stats.uploaded) / seconds };
        }
    } else {
        // No baseline, or the proxy restarted and its counters began again.
        m_speed.reset();
    }
    m_lastSample = Sample { *fresh, now };
    m_stats = std::move(fresh);
    if (m_isOpen) {
        updateValues();
    }
}

void StatusMenu::addSection(const QString& title)
{
    // A section title is a disabled action, so it cannot be chosen.
    QAction* section = m_menu->addAction(title);
    section->setEnabled(false);
}

void StatusMenu::addRow(const QString& key)
{
    auto* action = new QWidgetAction(m_menu.get());
    // Without a parent here; setDefaultWidget() gives the row to the action, which the menu owns.
    auto* row = new StatRow();
    row->setObjectName(QStringLiteral("statRow.") + key);
    action->setDefaultWidget(row);
    m_menu->addAction(action);
    m_rows.insert(key, row);
}

void StatusMenu::build()
{
    // The menu's clear deletes the actions it owns, along with their row widgets, so the map is
    // emptied so that it keeps no pointers to them.
    m_rows.clear();
    m_menu->clear();

    auto* header = new QWidgetAction(m_menu.get());
    header->setObjectName(QStringLiteral("statusMenu.headerItem"));
    m_header = new StatusMenuHeader();
    header->setDefaultWidget(m_header);
    const QPointer<StatusMenu> self(this);
    // A choice inside the header widget triggers its action, so both our view and a host's own
    // menu item reach the same handler.
    connect(m_header, &StatusMenuHeader::chosen, header, &QAction::trigger);
    connect(header, &QAction::triggered, this, [self] {
        if (!self) {
            return;
        }
        self->m_menu->hide();
        if (self->onOpenPanel) {
            self->onOpenPanel();
        }
    });
    m_menu->addAction(header);
    m_headerItem = header;

    // Rows exist only while the tunnel is on; otherwise updateValues() finds no rows and sets only
    // the header.
    if (m_model.isOn()) {
        m_menu->addSeparator();
        addSection(QStringLiteral("Protocols"));
        for (const auto& protocol : protocols()) {
            addRow(QStringLiteral("proto.") + protocol.first);
        }
        m_menu->addSeparator();
        addSection(QStringLiteral("Speed"));
        addRow(QStringLiteral("speed.down"));
        addRow(QStringLiteral("speed.up"));
        m_menu->addSeparator();
        addSection(QStringLiteral("This Session"));
        for (const char* key : { "down", "up", "conns", "uptime" }) {
            addRow(QString::fromLatin1(key));
        }
    }

    m_menu->addSeparator();
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    QAction* quit = m_menu->addAction(QIcon(blank), menuText(QStringLiteral("Quit ") + m_productName));
    quit->setObjectName(QStringLiteral("statusMenu.quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Queued, so the application quits only after the menu has finished handling the trigger.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // Fills the new rows at once, so they never show blank.
    updateValues();
}

void StatusMenu::opened()
{
    m_isOpen = true;
    // Created on the first opening and reused afterwards; it refreshes values such as the uptime
    // between samples.
    if (!m_refresh) {
        m_refresh = new QTimer(this);
        m_refresh->setInterval(1000);
        connect(m_refresh, &QTimer::timeout, this, &StatusMenu::updateValues);
    }
    m_refresh->start();
    // Takes a sample at once, so the opened menu need not wait for the loop's next turn.
    sample();
}

void StatusMenu::closed()
{
    m_isOpen = false;
    if (m_refresh) {
        m_refresh->stop();
    }
    if (onClose) {
        onClose();
    }
}

StatusMenu::Header StatusMenu::headerFor(const TunnelModel& model)
{
    using Kind = Phase::Kind;
    const auto& server = model.server();
    const QString serverLine = server ? server->name + QStringLiteral(" · ") + server->server : QString();
    const Phase& phase = model.phase();

    Header header;
    switch (phase.kind()) {
    case Kind::Connected:
        header
            = { QStringLiteral("Connected · %1 ms").arg(phase.latencyMs()), serverLine, TunnelIcon::State::Connected };
        break;
    case Kind::BlockedByVPN:
        header = { QStringLiteral("Blocked by ") + phase.text(),
            QStringLiteral("Quit ") + phase.text() + QStringLiteral(" to connect"), TunnelIcon::State::Warning };
        break;
    case Kind::Failed:
        header = { QStringLiteral("Problem"), phase.text(), TunnelIcon::State::Warning };
        break;
    case Kind::NeedsProfile:
        header = { QStringLiteral("No Server"), QStringLiteral("Import a server profile to begin"),
            TunnelIcon::State::Disconnected };
        break;
    case Kind::Off:
        header = { QStringLiteral("Off"), serverLine, TunnelIcon::State::Disconnected };
        break;
    case Kind::Starting:
        header = { QStringLiteral("Connecting…"), serverLine, TunnelIcon::State::Connecting };
        break;
    case Kind::Reconnecting:
        header = { QStringLiteral("Reconnecting…"), QStringLiteral("The server isn't answering"),
            TunnelIcon::State::Connecting };
        break;
    case Kind::BlockedByWarp:
        header = { QStringLiteral("Blocked by WARP"), QStringLiteral("Turn off Cloudflare WARP to connect"),
            TunnelIcon::State::Warning };
        break;
    case Kind::TurnedOff:
        header
            = { SilentServerNotice::title, QStringLiteral("The server stopped answering"), TunnelIcon::State::Warning };
        break;
    }
    // The same override as the status icon: a switched-on tunnel blocked by WARP or another VPN
    // warns, whatever its phase.
    if (model.isOn() && (model.warpRunning() || model.otherVPN())) {
        header.icon = TunnelIcon::State::Warning;
    }
    return header;
}

void StatusMenu::updateValues()
{
    if (m_header) {
        const Header header = headerFor(m_model);
        m_header->show(header.title, header.subtitle, header.icon);
        // What hosts that draw the menu themselves show instead of our view.
        if (m_headerItem) {
            m_headerItem->setText(menuText(header.title));
        }
    }

    const auto set
        = [this](const QString& key, const QString& label, const std::optional<QString>& symbol, const QString& value) {
              // Keys with no row are skipped, as when the tunnel was off at build time.
              if (StatRow* row = m_rows.value(key)) {
                  row->setLabel(label);
                  row->setValue(value);
                  row->setSymbol(symbol);
              }
          };

    for (const auto& [key, label] : protocols()) {
        QString value = missing;
        bool active = false;
        if (m_stats) {
            const auto delay = m_stats->delays.constFind(key);
            // Without stats every protocol shows the dash. With stats, a protocol that has no
            // delay entry shows as not answering.
            value = delay != m_stats->delays.cend() ? QStringLiteral("%1 ms").arg(*delay)
                                                    : QStringLiteral("Not answering");
            active = m_stats->active == key;
        }
        set(QStringLiteral("proto.") + key, label,
            active ? std::optional<QString>(QStringLiteral("checkmark")) : std::nullopt, value);
    }

    set(QStringLiteral("speed.down"), QStringLiteral("Download"), QStringLiteral("arrow.down"),
        m_speed ? rate(m_speed->down) : missing);
    set(QStringLiteral("speed.up"), QStringLiteral("Upload"), QStringLiteral("arrow.up"),
        m_speed ? rate(m_speed->up) : missing);
    set(QStringLiteral("down"), QStringLiteral("Downloaded"), QStringLiteral("arrow.down.to.line"),
        m_stats ? bytes(m_stats->downloaded) : missing);
    set(QStringLiteral("up"), QStringLiteral("Uploaded"), QStringLiteral("arrow.up.to.line"),
        m_stats ? bytes(m_stats->uploaded) : missing);
    set(QStringLiteral("conns"), QStringLiteral("Open Connections"), QStringLiteral("arrow.left.arrow.right"),
        m_stats ? QString::number(m_stats->connections) : missing);

    QString uptime = missing;
    if (const auto& since = m_model.connectedSince()) {
        // Whole seconds from the model's connection time to the clock's current time.
        uptime = connectedFor(since->secsTo(m_clock.now()));
    }
    set(QStringLiteral("uptime"), QStringLiteral("Connected For"), QStringLiteral("timer"), uptime);
}

QString StatusMenu::bytes(qint64 count)
{
    // Below 1000 the count is exact, and only 1 takes the singular; for example 0 gives "0 bytes".
    if (count < 1000) {
        return count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
    }
    // Kilobytes up to terabytes; for example 1 284 000 000 gives "1.28 GB".
    return decimalUnits(double(count), 0, 3);
}

QString StatusMenu::rate(double bytesPerSecond)
{
    // Negative rates become zero, fractions of a byte are dropped, and gigabytes per second is the
    // largest unit. For example, 1536.7 gives "2 KB/s".
    const double whole = std::trunc(std::max(0.0, bytesPerSecond));
    return decimalUnits(whole, 0, 2) + QStringLiteral("/s");
}

QString StatusMenu::connectedFor(qint64 seconds)
{
    if (seconds < 60) {
        return QStringLiteral("Under a minute");
    }
    // Days, hours and minutes; the leftover seconds are dropped.
    const qint64 parts[] = { seconds / 86400, seconds % 86400 / 3600, seconds % 3600 / 60 };
    const char* names[] = { "d", "h", "m" };
    int first = 0;
    // Starts at the first nonzero unit, but never past minutes.
    while (first < 2 && parts[first] == 0) {
        ++first;
    }
    QStringList shown;
    // Shows at most two units from the first nonzero one, leaving out zeros among them. For
    // example, 90 061 s gives "1d 1h", and 86 460 s gives "1d".
    for (int i = first; i < std::min(first + 2, 3); ++i) {
        if (parts[i] > 0) {
            shown << QString::number(parts[i]) + QString::fromLatin1(names[i]);
        }
    }
    return shown.join(QLatin1Char(' '));
}
