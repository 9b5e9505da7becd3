/*
 * Builds the panel's single column and keeps it in step with the models. The column holds, from
 * top to bottom, a header with the name, spinner, gear and switch, then the warning and Wi-Fi card
 * slots, the main page slot, the status section with its server and route rows, two error lines
 * and the set-up tail. Each model's changed signal only schedules a refresh. refresh() takes a
 * Shape snapshot and compares it with the last one to decide whether the next layout changes
 * animate, then runs the refresh steps in column order. The page in the main slot is made by the
 * PanelPages maker for the page chosenPage() picks, and the order of checks there decides which
 * page wins when several are asked for.
 */
#include "shell/PanelView.h"

#include "builder/ServerBuilder.h"
#include "handoff/MacHandoffFlow.h"
#include "interview/InterviewModel.h"
#include "platform/Brand.h"
#include "platform/Browser.h"
#include "platform/BuildInfo.h"
#include "platform/Updates.h"
#include "shell/ErrorLine.h"
#include "shell/OtherVPNWarning.h"
#include "shell/StatusRow.h"
#include "shell/WarpWarning.h"
#include "shell/WiFiLoginCard.h"
#include "tunnel/RouteMode.h"
#include "tunnel/TunnelModel.h"
#include "tunnel/WiFiLogin.h"
#include "ui/AnimatedColumn.h"
#include "ui/Divider.h"
#include "ui/GearButton.h"
#include "ui/HoverButton.h"
#include "ui/ItemRow.h"
#include "ui/MenuItem.h"
#include "ui/Motion.h"
#include "ui/PanelButton.h"
#include "ui/PlainLabel.h"
#include "ui/RevealSlot.h"
#include "ui/SectionHeader.h"
#include "ui/Spinner.h"
#include "ui/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// A widget that holds `child` with margins around it.
QWidget* padded(QWidget* child, QMargins margins, const QString& name = {})
{
    auto* box = new QWidget;
    if (!name.isEmpty()) {
        box->setObjectName(name);
    }
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(child);
    return box;
}

// One row of the route choice: the mode it sets, its icon, title and detail line, and the object
// name its button gets.
struct Route
{
    RouteMode mode;
    QString icon;
    QString title;
    QString detail;
    QString name;
};

// Built on the first call and shared after that; the table's order is the order of the rows under
// "Route".
const std::array<Route, 2>& routes()
{
    static const std::array<Route, 2> table { {
        { RouteMode::Smart, QStringLiteral("arrow.triangle.branch"), QStringLiteral("Smart"),
            QStringLiteral("China sites and Apple go direct"), QStringLiteral("route.smart") },
        { RouteMode::Global, ItemRow::simpleGlobe, QStringLiteral("All Traffic"),
            QStringLiteral("Everything but WeChat via the server"), QStringLiteral("route.global") },
    } };
    return table;
}

} // namespace

PanelView::PanelView(PanelModels models, PanelPages pages, QWidget* parent)
    : QWidget(parent)
    , m_models(std::move(models))
    , m_pages(std::move(pages))
    , m_column(new AnimatedColumn(this))
{
    // The updater, import, browser and build may be unset; these four are dereferenced below
    // without checks.
    Q_ASSERT(m_models.tunnel && m_models.builder && m_models.handoff && m_models.interview);
    // A page or notice without a maker of its own gets its stand-in.
    const PanelPages standIns = PanelPages::placeholders();
    // Member pointers let one loop fill all six makers that share a type; replacedNotice has a
    // different signature, so it is filled on its own below.
    for (PanelPages::Make PanelPages::*member : { &PanelPages::settings, &PanelPages::setup, &PanelPages::incoming,
             &PanelPages::scanner, &PanelPages::handoff, &PanelPages::interview }) {
        if (!(m_pages.*member)) {
            m_pages.*member = standIns.*member;
        }
    }
    if (!m_pages.replacedNotice) {
        m_pages.replacedNotice = standIns.replacedNotice;
    }
    setObjectName(QStringLiteral("panelView"));
    // A fixed width with height-for-width lets the window ask fittingHeight() for the height the
    // content needs at exactly this width.
    setFixedWidth(width);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_column->setContentsMargins(0, 6, 0, 6);

    // The order of addWidget calls is the column's order from top to bottom, so the building steps
    // must keep this sequence.
    buildHeader();
    m_column->addWidget(new Divider(QMargins(14, 0, 14, 0)));

    m_warningSlot = new RevealSlot;
    m_warningSlot->setObjectName(QStringLiteral("slot.warning"));
    m_column->addWidget(m_warningSlot);
    m_wifiSlot = new RevealSlot;
    m_wifiSlot->setObjectName(QStringLiteral("slot.wifi"));
    m_column->addWidget(m_wifiSlot);
    m_pageSlot = new RevealSlot;
    m_pageSlot->setObjectName(QStringLiteral("slot.page"));
    m_column->addWidget(m_pageSlot);
    buildStatus();
    m_errorSlot = new RevealSlot;
    m_errorSlot->setObjectName(QStringLiteral("slot.error"));
    m_column->addWidget(m_errorSlot);
    m_handoffErrorSlot = new RevealSlot;
    m_handoffErrorSlot->setObjectName(QStringLiteral("slot.handoffError"));
    m_column->addWidget(m_handoffErrorSlot);
    buildTail();

    // The tunnel model forwards the others' notices once it owns them; until then the page
    // listens to each itself. Either way one refresh follows a burst of them.
    connect(m_models.tunnel, &TunnelModel::changed, this, &PanelView::scheduleRefresh);
    connect(m_models.builder, &ServerBuilder::changed, this, &PanelView::scheduleRefresh);
    connect(m_models.handoff, &MacHandoffFlow::changed, this, &PanelView::scheduleRefresh);
    connect(m_models.interview, &InterviewModel::changed, this, &PanelView::scheduleRefresh);
    connect(&m_models.tunnel->wifiLogin(), &WiFiLogin::changed, this, &PanelView::scheduleRefresh);
    if (m_models.updates) {
        connect(m_models.updates, &Updates::changed, this, &PanelView::scheduleRefresh);
    }
    // The first refresh runs with no earlier shape, so nothing animates and m_reveal is false:
    // every card and page made now is there from the first frame.
    refresh();
}

PanelView::~PanelView() = default;

void PanelView::buildHeader()
{
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 4, 14, 10);
    row->setSpacing(0);

    auto* name = new PlainLabel(Brand::name);
    name->setObjectName(QStringLiteral("header.name"));
    name->setTextStyle(13, QFont::Bold);
    row->addWidget(name, 0, Qt::AlignVCenter);
    row->addStretch(1);

    // Always in its place, so that the gear and the switch never move when it shows.
    m_spinner = new Spinner(14);
    m_spinner->setObjectName(QStringLiteral("header.spinner"));
    auto* spinnerFrame = new QWidget;
    spinnerFrame->setFixedSize(20, 20);
    auto* spinnerBox = new QHBoxLayout(spinnerFrame);
    spinnerBox->setContentsMargins(0, 0, 0, 0);
    spinnerBox->addWidget(m_spinner, 0, Qt::AlignCenter);
    row->addWidget(spinnerFrame, 0, Qt::AlignVCenter);
    row->addSpacing(4);

    // The gear only flips the model's settings flag; the refresh that follows the model's change
    // swaps the page and the gear's expanded look.
    m_gear = new GearButton(false, false, [this] {
        TunnelModel& tunnel = *m_models.tunnel;
        tunnel.setShowSettings(!tunnel.showSettings());
    });
    m_gear->setObjectName(QStringLiteral("header.gear"));
    row->addWidget(m_gear, 0, Qt::AlignVCenter);
    row->addSpacing(6);

    m_switch = new ToggleSwitch;
    m_switch->setObjectName(QStringLiteral("header.switch"));
    m_switch->setAccessibleName(Brand::name);
    // toggled also fires when the code sets the switch, which is why refreshHeader blocks the
    // switch's signals: only the user's flips reach switchFlipped.
    connect(m_switch, &QAbstractButton::toggled, this, &PanelView::switchFlipped);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);

    m_column->addWidget(header);
}

void PanelView::buildStatus()
{
    m_status = new QWidget;
    m_status->setObjectName(QStringLiteral("status"));
    // The status part has an animated column of its own, so its rows (the replaced notice, the
    // server section) animate inside it while the outer column moves the status as a whole.
    m_statusColumn = new AnimatedColumn(m_status);

    m_statusColumn->addWidget(new SectionHeader(QStringLiteral("Status")));
    m_statusRow = new StatusRow([this](const QString& section) { openHelp(section); });
    m_statusColumn->addWidget(m_statusRow);
    m_replacedSlot = new RevealSlot;
    m_replacedSlot->setObjectName(QStringLiteral("slot.replaced"));
    m_statusColumn->addWidget(m_replacedSlot);

    m_serverSection = new QWidget;
    m_serverSection->setObjectName(QStringLiteral("serverSection"));
    auto* section = new QVBoxLayout(m_serverSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(0);
    section->addWidget(new SectionHeader(QStringLiteral("Server")));
    m_serverRow = new ItemRow(QStringLiteral("server.rack"), false, QString(), std::nullopt);
    m_serverRow->setObjectName(QStringLiteral("server.row"));
    section->addWidget(padded(m_serverRow, QMargins(14, 0, 14, 0)));
    section->addWidget(new SectionHeader(QStringLiteral("Route")));
    for (const Route& route : routes()) {
        auto* row = new ItemRow(route.icon, false, route.title, route.detail);
        // Each button captures its route's mode by value and only sets it on the model; the
        // checked look comes back through refreshStatus().
        auto* button = new HoverButton(row, [this, mode = route.mode] { m_models.tunnel->setMode(mode); });
        button->setObjectName(route.name);
        button->setAccessibleName(route.title);
        section->addWidget(button);
        (route.mode == RouteMode::Smart ? m_smartRoute : m_globalRoute) = button;
    }
    m_statusColumn->addWidget(m_serverSection);

    m_column->addWidget(m_status);
}

void PanelView::buildTail()
{
    m_tail = new QWidget;
    m_tail->setObjectName(QStringLiteral("tail"));
    auto* column = new QVBoxLayout(m_tail);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Divider(QMargins(14, 0, 14, 0)));

    m_setUp = new PanelButton(QStringLiteral("Set Up Server"), PanelButton::Style::Prominent, PanelButton::Size::Large,
        [this] { m_models.builder->begin(); });
    m_setUp->setObjectName(QStringLiteral("tail.setUp"));
    m_setUp->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(padded(m_setUp, QMargins(14, 8, 14, 0), QStringLiteral("tail.setUpBox")));

    // Uses the caller's profile picker when one is given, and the tunnel model's own import
    // otherwise.
    m_import = new MenuItem(QStringLiteral("Import Server Profile\u2026"), [this] {
        if (m_models.importProfile) {
            m_models.importProfile();
        } else {
            m_models.tunnel->importProfile();
        }
    });
    m_import->setObjectName(QStringLiteral("tail.import"));
    column->addWidget(padded(m_import, QMargins(0, 4, 0, 4)));

    // Only asks the model for the scanner; the main slot shows it on the next refresh.
    m_scan = new MenuItem(QStringLiteral("Scan from iPhone\u2026"), [this] { m_models.tunnel->setShowScanner(true); });
    m_scan->setObjectName(QStringLiteral("tail.scan"));
    column->addWidget(padded(m_scan, QMargins(0, 0, 0, 4)));

    m_column->addWidget(m_tail);
}

// A page's name is its key in the main slot and forms its fallback object name; the return after
// the switch only runs for a value outside the enum.
QString PanelView::pageName(Page page)
{
    switch (page) {
    case Page::Settings:
        return QStringLiteral("settings");
    case Page::Setup:
        return QStringLiteral("setup");
    case Page::Incoming:
        return QStringLiteral("incoming");
    case Page::Scanner:
        return QStringLiteral("scanner");
    case Page::Handoff:
        return QStringLiteral("handoff");
    case Page::Interview:
        return QStringLiteral("interview");
    case Page::Status:
        return QStringLiteral("status");
    }
    return QStringLiteral("status");
}

// The first match wins: with settings open during a set-up screen, for example, the settings page
// shows, and the status shows only when nothing else is asked for.
PanelView::Page PanelView::chosenPage() const
{
    const TunnelModel& tunnel = *m_models.tunnel;
    if (tunnel.showSettings()) {
        return Page::Settings;
    }
    if (m_models.builder->screen()) {
        return Page::Setup;
    }
    if (m_models.handoff->pending()) {
        return Page::Incoming;
    }
    if (tunnel.showScanner()) {
        return Page::Scanner;
    }
    if (tunnel.showHandoff()) {
        return Page::Handoff;
    }
    if (tunnel.interviewing()) {
        return Page::Interview;
    }
    return Page::Status;
}

// Gathers every model value that changes what the panel lays out; refresh() compares two shapes to
// decide whether this refresh animates.
PanelView::Shape PanelView::shape() const
{
    TunnelModel& tunnel = *m_models.tunnel;
    const ServerBuilder& builder = *m_models.builder;
    Shape s;
    s.warpRunning = tunnel.warpRunning();
    s.otherVPN = tunnel.otherVPN();
    s.wifi = tunnel.wifiLogin().state();
    s.lastError = tunnel.lastError();
    s.phase = tunnel.phase();
    s.screen = builder.screen();
    s.showHandoff = tunnel.showHandoff();
    s.showSettings = tunnel.showSettings();
    s.settingsTab = tunnel.settingsTab();
    s.settingsShowsMore = tunnel.settingsShowsMore();
    s.interviewing = tunnel.interviewing();
    s.offerPending = m_models.handoff->pending().has_value();
    s.showScanner = tunnel.showScanner();
    s.handoffError = m_models.handoff->error();
    s.replaced = builder.replacedAt().has_value();
    s.showLocations = builder.showLocations();
    s.confirmingCancel = builder.confirmingCancel();
    return s;
}

int PanelView::fittingHeight() const
{
    return m_column->heightForWidth(width);
}

// Many model signals in a row end in one later refresh(), and refresh() itself cancels any that is
// still pending.
void PanelView::scheduleRefresh()
{
    m_refreshLater.schedule();
}

void PanelView::refresh()
{
    m_refreshLater.cancel();
    const Shape now = shape();
    // True only when there was an earlier shape and it differs: lastError going from none to a
    // message animates; the first refresh and a refresh with no change do not.
    const bool reshaped = m_shape && *m_shape != now;
    // What the page holds when it is made is there from its first frame; only later changes
    // come and go with the reveal.
    m_reveal = m_shape.has_value();
    m_shape = now;
    if (reshaped) {
        // Set before the refresh steps, so the slot and visibility changes they make are the ones
        // that animate.
        m_column->animateNextChanges(Motion::resize());
        m_statusColumn->animateNextChanges(Motion::resize());
    }

    // The steps run in the column's order from top to bottom, and each reads the models directly
    // rather than the shape.
    refreshHeader();
    refreshCards();
    refreshMainSlot();
    refreshStatus();
    refreshErrors();
    refreshTail();

    // While the tunnel side works, the page takes no input at all; the spinner says why.
    setEnabled(!m_models.tunnel->busy());

    if (reshaped) {
        // animatedChange is emitted only after a changed shape, while refreshed is emitted after
        // every refresh.
        Q_EMIT animatedChange();
    }
    Q_EMIT refreshed();
}

void PanelView::refreshHeader()
{
    const TunnelModel& tunnel = *m_models.tunnel;
    m_spinner->setSpinning(tunnel.busy());
    m_gear->setExpanded(tunnel.showSettings());
    m_gear->setBadge(m_models.updates && m_models.updates->pending().has_value());
    {
        // The switch shows the model's position, also after a flip the model did not take.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(tunnel.isOn());
    }
    // While the builder shows a set-up screen the tunnel cannot be switched from the header.
    m_switch->setEnabled(!m_models.builder->screen().has_value());
}

void PanelView::refreshCards()
{
    TunnelModel& tunnel = *m_models.tunnel;
    const bool on = tunnel.isOn();
    // The Warp warning wins over another VPN's: the warning slot holds one card at a time, keyed
    // "warp" or "vpn".
    if (tunnel.warpRunning()) {
        auto* card = m_warningSlot->show<WarpWarning>(
            QStringLiteral("warp"),
            [this, on] { return new WarpWarning(on, [this] { m_models.tunnel->disconnectWarp(); }); }, m_reveal);
        // Set after show() on every refresh, so the card reflects the current switch position
        // whether it was made now or earlier.
        card->setTunnelOn(on);
    } else if (const std::optional<OtherVPN>& vpn = tunnel.otherVPN()) {
        const QString name = vpn->displayName();
        auto* card = m_warningSlot->show<OtherVPNWarning>(
            QStringLiteral("vpn"), [&name, on] { return new OtherVPNWarning(name, on); }, m_reveal);
        // set() after show() keeps the name and the switch position current on a card that stays
        // in the slot.
        card->set(name, on);
    } else {
        m_warningSlot->dismiss();
    }

    const WiFiLoginState wifi = tunnel.wifiLogin().state();
    // Any state but None keeps the Wi-Fi card, and setState() below updates it to the current one.
    if (wifi != WiFiLoginState::None) {
        auto* card = m_wifiSlot->show<WiFiLoginCard>(
            QStringLiteral("wifi"),
            [this, wifi] {
                // The card's actions capture the WiFiLogin pointer, not the panel.
                WiFiLogin* login = &m_models.tunnel->wifiLogin();
                return new WiFiLoginCard(wifi,
                    WiFiLoginCard::Actions {
                        [login] { login->signIn(); }, [login] { login->reopen(); }, [login] { login->resume(); } });
            },
            m_reveal);
        card->setState(wifi);
    } else {
        m_wifiSlot->dismiss();
    }
}

void PanelView::refreshMainSlot()
{
    const Page page = chosenPage();
    m_page = page;
    // The status has no fade of its own: it shows at once, in its place, when a page leaves
    // (the page gives up its room first: a widget that shows lays its column out there and then)
    // and goes at once when one comes.
    if (page == Page::Status) {
        m_pageSlot->dismiss();
        m_status->setVisible(true);
        return;
    }
    m_status->setVisible(false);
    // The member pointer picks the maker for the chosen page, so the lookup below is written once.
    PanelPages::Make PanelPages::*member = nullptr;
    switch (page) {
    case Page::Settings:
        member = &PanelPages::settings;
        break;
    case Page::Setup:
        member = &PanelPages::setup;
        break;
    case Page::Incoming:
        member = &PanelPages::incoming;
        break;
    case Page::Scanner:
        member = &PanelPages::scanner;
        break;
    case Page::Handoff:
        member = &PanelPages::handoff;
        break;
    case Page::Interview:
        member = &PanelPages::interview;
        break;
    // Status returned earlier; this case only keeps the switch complete.
    case Page::Status:
        return;
    }
    const QString key = pageName(page);
    m_pageSlot->show<QWidget>(
        key,
        [&] {
            QWidget* made = (m_pages.*member)(m_models);
            if (!made) {
                made = (PanelPages::placeholders().*member)(m_models);
            }
            // A page that names itself keeps its name; others get "page.<name>", for example
            // "page.settings".
            if (made->objectName().isEmpty()) {
                made->setObjectName(QStringLiteral("page.") + key);
            }
            return made;
        },
        m_reveal);
}

void PanelView::refreshStatus()
{
    TunnelModel& tunnel = *m_models.tunnel;
    ServerBuilder& builder = *m_models.builder;
    const std::optional<ServerInfo>& server = tunnel.server();
    // The status row gets the phase and, when there is a server, its display name.
    m_statusRow->set(tunnel.phase(), server ? std::optional<QString>(server->name) : std::nullopt);

    // The notice stays while builder.replacedAt() has a value; both of its actions dismiss it, and
    // "show" also opens the hand-off code.
    if (builder.replacedAt()) {
        m_replacedSlot->show<QWidget>(
            QStringLiteral("replaced"),
            [this] {
                ServerBuilder* builder = m_models.builder;
                TunnelModel* tunnel = m_models.tunnel;
                return m_pages.replacedNotice(
                    [builder, tunnel] {
                        builder->dismissReplacedNotice();
                        tunnel->setShowHandoff(true);
                    },
                    [builder] { builder->dismissReplacedNotice(); });
            },
            m_reveal);
    } else {
        m_replacedSlot->dismiss();
    }

    // The server and route rows show only when there is a server, and their contents are updated
    // only then.
    m_serverSection->setVisible(server.has_value());
    if (server) {
        m_serverRow->setTitle(server->name);
        // The detail line is left out when the server's address equals its display name, so the
        // same text does not show twice.
        m_serverRow->setDetail(server->server == server->name ? std::nullopt : std::optional<QString>(server->server));
        m_serverRow->setActive(tunnel.isOn());
        for (const Route& route : routes()) {
            HoverButton* button = route.mode == RouteMode::Smart ? m_smartRoute : m_globalRoute;
            // The cast holds because buildStatus() wraps an ItemRow in each route button.
            auto* row = static_cast<ItemRow*>(button->label());
            const bool chosen = tunnel.mode() == route.mode;
            // The row for the model's mode is active and checked; the other row is cleared.
            row->setActive(chosen);
            row->setChecked(chosen);
        }
    }
}

void PanelView::refreshErrors()
{
    // Each error line sits in its own slot and is keyed "line"; a missing text dismisses it.
    // Clicking the line runs `clear`, which empties the model's error, and the refresh that
    // follows dismisses the line.
    const auto showLine = [this](RevealSlot* slot, const std::optional<QString>& text, std::function<void()> clear,
                              const QString& name) {
        if (!text) {
            slot->dismiss();
            return;
        }
        QWidget* box = slot->show<QWidget>(
            QStringLiteral("line"),
            [&] {
                auto* line = new ErrorLine(*text);
                line->setObjectName(name);
                connect(line, &ErrorLine::clicked, this, [clear] { clear(); });
                return padded(line, QMargins(14, 6, 14, 0));
            },
            m_reveal);
        // setText after show() makes a line kept from an earlier refresh show the current message.
        box->findChild<ErrorLine*>()->setText(*text);
    };
    TunnelModel* tunnel = m_models.tunnel;
    MacHandoffFlow* handoff = m_models.handoff;
    showLine(
        m_errorSlot, tunnel->lastError(), [tunnel] { tunnel->setLastError(std::nullopt); },
        QStringLiteral("errorLine"));
    showLine(
        m_handoffErrorSlot, handoff->error(), [handoff] { handoff->clearError(); }, QStringLiteral("handoffErrorLine"));
}

void PanelView::refreshTail()
{
    const TunnelModel& tunnel = *m_models.tunnel;
    // The tail shows only on the plain status page with no server: while settings, a set-up
    // screen, the scanner or a waiting offer shows, it hides.
    const bool shows = !tunnel.showSettings() && !tunnel.server() && !m_models.builder->screen()
        && !tunnel.showScanner() && !m_models.handoff->pending();
    m_tail->setVisible(shows);
    if (shows) {
        // The parent is the padded "tail.setUpBox", so hiding it also removes its margins; during
        // the interview only the import and scan items remain.
        m_setUp->parentWidget()->setVisible(!tunnel.interviewing());
    }
}

void PanelView::openHelp(const QString& section)
{
    // Without a browser or a build the help links do nothing.
    if (m_models.browser && m_models.build) {
        m_models.browser->open(Brand::helpURL(*m_models.build, section));
    }
}

void PanelView::switchFlipped(bool on)
{
    m_models.tunnel->setOn(on);
    // A flip the model does not take (no helper: the import starts and the tunnel stays off)
    // announces nothing; the refresh puts the switch back where the model stands.
    scheduleRefresh();
}
