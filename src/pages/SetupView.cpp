/*
 * Builds the set-up page's screens lazily, each the first time the builder's current screen calls
 * for it, and keeps them in one column, showing one and hiding the rest. The builder's changed
 * signal only schedules a refresh. Refresh reads the builder's current screen, refreshes the
 * matching widget from it and shows it. Problem buttons come back through run, which may open a
 * provider page before handing the action to the builder. The static helpers turn prices, stages
 * and actions into the text and marks the screens show.
 */
#include "pages/SetupView.h"

#include "builder/ServerBuilder.h"
#include "pages/BuildingScreen.h"
#include "pages/ConfirmScreen.h"
#include "pages/ConnectScreen.h"
#include "pages/KeyGuide.h"
#include "pages/LinkButton.h"
#include "pages/ProblemScreen.h"
#include "platform/Browser.h"
#include "platform/Clipboard.h"
#include "provider/Vultr.h"
#include "ui/PlainLabel.h"
#include "ui/Spinner.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

SetupView::SetupView(ServerBuilder& builder, bool roamingTip, SetupServices services, QWidget* parent)
    : QWidget(parent)
    , m_builder(builder)
    , m_services(services)
    , m_roamingTip(roamingTip)
    , m_guide(new KeyGuide(this))
{
    setObjectName(QStringLiteral("page.setup"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(14, 10, 14, 8);
    m_column->setSpacing(0);
    connect(&builder, &ServerBuilder::changed, this, &SetupView::scheduleRefresh);
    // The first refresh runs before any change signal, so the page has a screen as soon as it is
    // built; with no builder screen yet it shows connect.
    refresh();
}

SetupView::~SetupView()
{
    m_guide->cancel();
    // The key entry works on the guide until it goes; children go in the order they were made,
    // and the guide was made first.
    delete m_connect;
}

QString SetupView::dollars(double cost)
{
    // Whole values below 1e15 print without cents, e.g. 5.0 gives "$5"; the bound keeps the cast
    // to qint64 in range, and NaN or infinity falls through to the two-decimal form, as 3.5 does
    // to "$3.50".
    if (std::isfinite(cost) && cost == std::trunc(cost) && std::abs(cost) < 1e15) {
        return QStringLiteral("$") + QString::number(static_cast<qint64>(cost));
    }
    // asprintf formats in the C locale whatever the user's.
    return QString::asprintf("$%.2f", cost);
}

QString SetupView::priceText(const std::optional<double>& cost)
{
    if (!cost) {
        return QStringLiteral("Paid to Vultr");
    }
    return QStringLiteral("About ") + dollars(*cost) + QStringLiteral("/month, paid to Vultr");
}

QString SetupView::confirmLine(
    const Region& region, bool replacing, bool replacingKept, const std::optional<double>& cost)
{
    // Without a replacement the line is the title, a middle dot and the price text; with one, the
    // price follows the sentence about the old server.
    if (!replacing) {
        return region.title() + QStringLiteral(" \u00B7 ") + priceText(cost);
    }
    return region.title() + QStringLiteral(": a new server with a new address, ")
        + (replacingKept ? QStringLiteral("and the old one is kept (delete it at Vultr when you're done)")
                         : QStringLiteral("then the old one is deleted"))
        + QStringLiteral(". ") + priceText(cost) + QStringLiteral(".");
}

StageIcon::Mark SetupView::stageIcon(BuildStage stage, BuildStage current)
{
    // Raw values rank the stages by order, e.g. with current at 2, stage 1 is done, stage 2
    // running and stage 3 waiting.
    if (stage.rawValue() < current.rawValue()) {
        return StageIcon::Mark::done;
    }
    if (stage.rawValue() == current.rawValue()) {
        return StageIcon::Mark::running;
    }
    return StageIcon::Mark::waiting;
}

QString SetupView::label(BuildProblem::Action action)
{
    switch (action) {
    case BuildProblem::Action::tryAgain:
        return QStringLiteral("Try Again");
    case BuildProblem::Action::cancel:
        return QStringLiteral("Cancel");
    case BuildProblem::Action::deleteServer:
        return QStringLiteral("Delete Server");
    case BuildProblem::Action::copyDetails:
        return QStringLiteral("Copy Details");
    case BuildProblem::Action::openBilling:
        return QStringLiteral("Open Billing");
    case BuildProblem::Action::getAPIKey:
        return QStringLiteral("Get API Key");
    case BuildProblem::Action::tryAnotherLocation:
        return QStringLiteral("Try Another Location");
    case BuildProblem::Action::dismiss:
        return QStringLiteral("OK");
    }
    // Reached only for a value outside the listed actions, which gets an empty label.
    return {};
}

void SetupView::scheduleRefresh()
{
    // Nothing is read here; refresh runs later, and a direct call to refresh cancels the pending
    // one.
    m_refreshLater.schedule();
}

void SetupView::show(QWidget* screen)
{
    // Every built screen other than the target is hidden; screens not yet built are null in their
    // QPointer and skipped.
    for (QWidget* other :
        { static_cast<QWidget*>(m_connect.data()), m_checking.data(), static_cast<QWidget*>(m_confirm.data()),
            static_cast<QWidget*>(m_building.data()), static_cast<QWidget*>(m_problem.data()) }) {
        if (other && other != screen) {
            other->hide();
        }
    }
    // Screens are made without a parent; adding one to the column makes it a child of the page, so
    // this happens once per screen.
    if (screen->parentWidget() != this) {
        m_column->addWidget(screen);
    }
    screen->show();
    if (m_connect) {
        // The guide plays only while its screen shows.
        m_connect->setActive(screen == m_connect);
    }
}

QWidget* SetupView::checkingScreen()
{
    // Built on first use and kept for later checks; its Cancel link calls the builder's close.
    if (!m_checking) {
        m_checking = new QWidget;
        m_checking->setObjectName(QStringLiteral("setup.checking"));
        auto* row = new QHBoxLayout(m_checking);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* spinner = new Spinner(12);
        spinner->setSpinning(true);
        row->addWidget(spinner, 0, Qt::AlignVCenter);
        auto* text = new PlainLabel(QStringLiteral("Checking your Vultr account\u2026"));
        text->setObjectName(QStringLiteral("checking.text"));
        text->setTextStyle(12);
        text->setInk(Ink::secondary());
        row->addWidget(text, 1, Qt::AlignVCenter);
        auto* cancel = new LinkButton(QStringLiteral("Cancel"), 11, [this] { m_builder.close(); });
        cancel->setObjectName(QStringLiteral("checking.cancel"));
        row->addWidget(cancel, 0, Qt::AlignVCenter);
    }
    return m_checking;
}

void SetupView::refresh()
{
    // A direct call makes any scheduled refresh redundant.
    m_refreshLater.cancel();
    const std::optional<SetupScreen>& screen = m_builder.screen();
    // With no builder screen before anything has been shown, this falls through and shows connect
    // through the default kind below.
    if (!screen) {
        if (m_shown) {
            // The page is on its way out: it keeps its last picture, and the guide stops.
            if (m_connect) {
                m_connect->setActive(false);
            }
            return;
        }
    }
    m_shown = true;
    m_kind = screen ? screen->kind() : SetupScreen::Kind::connect;
    switch (m_kind) {
    case SetupScreen::Kind::connect:
        if (!m_connect) {
            m_connect = new ConnectScreen(m_builder, *m_guide, m_roamingTip, m_services);
        }
        m_connect->refresh();
        // Skipped when already shown here, so a refresh while connect shows only updates its
        // contents.
        if (!m_connect->isVisible() || m_connect->parentWidget() != this) {
            show(m_connect);
        }
        break;
    case SetupScreen::Kind::checkingKey:
        show(checkingScreen());
        break;
    case SetupScreen::Kind::confirm:
        if (!m_confirm) {
            // Built with the first region seen; later refreshes pass the current region instead of
            // rebuilding.
            m_confirm = new ConfirmScreen(m_builder, *screen->region());
        }
        m_confirm->refresh(*screen->region());
        show(m_confirm);
        break;
    case SetupScreen::Kind::building:
        if (!m_building) {
            // The services' clock must be set; it is dereferenced here.
            m_building = new BuildingScreen(m_builder, *m_services.clock);
        }
        m_building->refresh();
        show(m_building);
        break;
    case SetupScreen::Kind::problem:
        if (!m_problem) {
            // The problem screen's buttons report back through run, not straight to the builder.
            m_problem = new ProblemScreen(m_builder, [this](BuildProblem::Action action) { run(action); });
        }
        // Relies on a problem-kind screen carrying a build problem.
        m_problem->refresh(*screen->buildProblem());
        show(m_problem);
        break;
    }
}

void SetupView::run(BuildProblem::Action action)
{
    switch (action) {
    // Returns early, so copying details is the one action not passed to perform.
    case BuildProblem::Action::copyDetails: {
        // The copy finishes even when the page closes first; it needs only the builder (held
        // through the task's context) and the clipboard.
        QCoro::Task<QString> details = m_builder.details();
        QCoro::connect(std::move(details), &m_builder,
            [clipboard = m_services.clipboard](const QString& text) { clipboard->setText(text); });
        return;
    }
    case BuildProblem::Action::openBilling:
        // Both provider links open their page and then still reach perform; they need the
        // services' browser and build to be set.
        m_services.browser->open(Vultr::billingURL(*m_services.build));
        break;
    case BuildProblem::Action::getAPIKey:
        m_services.browser->open(Vultr::apiSettingsURL(*m_services.build));
        break;
    default:
        break;
    }
    m_builder.perform(action);
}
