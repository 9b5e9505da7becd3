#pragma once

#include "builder/BuildProblem.h"
#include "builder/BuildStage.h"
#include "builder/SetupScreen.h"
#include "pages/SetupServices.h"
#include "pages/StageIcon.h"
#include "ui/RefreshLater.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class BuildingScreen;
class ConfirmScreen;
class ConnectScreen;
class KeyGuide;
class LinkButton;
class ProblemScreen;
class QVBoxLayout;
struct Region;
class ServerBuilder;

// The panel's set-up page: the builder's current set-up screen, one of five. Connect (the key
// guide and the paste row), checking (the key is being tried), confirm (the location and the
// build button), building (live progress of the four stages) and problem (a message with its
// buttons). It holds no build logic: every control calls one builder operation, opens one of the
// provider's pages, or both. The key guide belongs to the page and plays only while the connect
// screen shows.
class SetupView : public QWidget
{
    Q_OBJECT
public:
    // `builder` must outlive the page; `roamingTip` adds the roaming-hotspot tip to the connect
    // screen.
    SetupView(ServerBuilder& builder, bool roamingTip, SetupServices services, QWidget* parent = nullptr);
    ~SetupView() override;

    // "$5" for a whole number of dollars, else "$3.50"; the same in every locale.
    [[nodiscard]] static QString dollars(double cost);
    // "About $5/month, paid to Vultr", or "Paid to Vultr" without a price.
    [[nodiscard]] static QString priceText(const std::optional<double>& cost);
    // The confirm screen's line under the location grid.
    [[nodiscard]] static QString confirmLine(
        const Region& region, bool replacing, bool replacingKept, const std::optional<double>& cost);

    // How a stage's row is marked while `current` runs.
    [[nodiscard]] static StageIcon::Mark stageIcon(BuildStage stage, BuildStage current);

    // The label of a problem's button.
    [[nodiscard]] static QString label(BuildProblem::Action action);

    [[nodiscard]] KeyGuide& guide() const { return *m_guide; }
    // The screen shown now (connect while the builder shows none).
    [[nodiscard]] SetupScreen::Kind shownKind() const { return m_kind; }
    // Reads the builder now instead of with the next pass of the event loop.
    void refresh();

private:
    void scheduleRefresh();
    void show(QWidget* screen);
    // What a problem's button does.
    void run(BuildProblem::Action action);
    [[nodiscard]] QWidget* checkingScreen();

    ServerBuilder& m_builder;
    SetupServices m_services;
    bool m_roamingTip;
    KeyGuide* m_guide;
    QVBoxLayout* m_column;
    SetupScreen::Kind m_kind = SetupScreen::Kind::connect;
    RefreshLater m_refreshLater { this, [this] { refresh(); } };
    bool m_shown = false;
    QPointer<ConnectScreen> m_connect;
    QPointer<QWidget> m_checking;
    QPointer<ConfirmScreen> m_confirm;
    QPointer<BuildingScreen> m_building;
    QPointer<ProblemScreen> m_problem;
};
