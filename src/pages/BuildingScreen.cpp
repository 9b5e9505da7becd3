/*
 * Builds the widgets once; refresh then maps the builder's current job onto them. It runs on each
 * jobChanged, and while the screen shows it also runs on a repeating tick from the shared time
 * source, so the bar and time left move between job changes. showEvent starts the ticks; hideEvent
 * and the destructor stop them. Cancelling takes two steps. The builder holds the confirming flag,
 * and refresh shows either the Cancel button or the question depending on that flag.
 */
#include "pages/BuildingScreen.h"

#include "builder/BuildProgress.h"
#include "builder/ServerBuilder.h"
#include "pages/SetupView.h"
#include "pages/StageIcon.h"
#include "platform/Clock.h"
#include "ui/PanelButton.h"
#include "ui/PlainLabel.h"
#include "ui/TimeSource.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

BuildingScreen::BuildingScreen(ServerBuilder& builder, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_builder(builder)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("setup.building"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_title = new PlainLabel;
    m_title->setObjectName(QStringLiteral("building.title"));
    m_title->setTextStyle(13, QFont::DemiBold);
    column->addWidget(m_title);

    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("building.bar"));
    // The range is 0 to 1000, so refresh scales the job's fraction by 1000 and the bar moves in
    // tenths of a percent.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar);

    auto* stepRow = new QHBoxLayout;
    stepRow->setSpacing(8);
    // The installer's label comes from the server: plain text, cut to one line.
    m_step = new PlainLabel;
    m_step->setObjectName(QStringLiteral("building.step"));
    m_step->setTextStyle(11);
    m_step->setInk(Ink::secondary());
    m_step->setMaxLines(1);
    // Ignored lets a long step text shrink to whatever width is left, rather than widening the
    // row. The Fixed time-left label beside it keeps its full width.
    m_step->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stepRow->addWidget(m_step, 1);
    m_remaining = new PlainLabel;
    m_remaining->setObjectName(QStringLiteral("building.remaining"));
    m_remaining->setTextStyle(11);
    m_remaining->setInk(Ink::secondary());
    m_remaining->setMaxLines(1);
    m_remaining->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    stepRow->addWidget(m_remaining);
    column->addLayout(stepRow);

    auto* stages = new QVBoxLayout;
    stages->setContentsMargins(0, 2, 0, 0);
    stages->setSpacing(5);
    // The rows follow allCases order, and the icons and titles are appended in that same order, so
    // refresh can pair them with stages by index.
    for (const BuildStage stage : BuildStage::allCases()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* icon = new StageIcon;
        icon->setObjectName(QStringLiteral("building.icon.%1").arg(stage.rawValue()));
        row->addWidget(icon);
        auto* title = new PlainLabel(stage.title());
        title->setObjectName(QStringLiteral("building.stage.%1").arg(stage.rawValue()));
        title->setTextStyle(12);
        row->addWidget(title, 1);
        stages->addLayout(row);
        m_icons.append(icon);
        m_stageTitles.append(title);
    }
    column->addLayout(stages);

    m_paused = new PlainLabel(ServerBuilder::tunnelPausedNote());
    m_paused->setObjectName(QStringLiteral("building.paused"));
    m_paused->setTextStyle(11);
    m_paused->setInk(Ink::secondary());
    column->addWidget(m_paused);

    // Cancel only asks; "Delete It" stops the build.
    m_cancelRow = new QWidget;
    m_cancelRow->setObjectName(QStringLiteral("building.cancelRow"));
    auto* cancelLayout = new QVBoxLayout(m_cancelRow);
    cancelLayout->setContentsMargins(0, 0, 0, 0);
    cancelLayout->setSpacing(0);
    auto* askRow = new QHBoxLayout;
    askRow->addStretch(1);
    // Cancel only sets the builder's confirming flag. The question appears once refresh reads that
    // flag.
    m_cancel = new PanelButton(QStringLiteral("Cancel"), PanelButton::Style::Bordered, PanelButton::Size::Small,
        [this] { m_builder.setConfirmingCancel(true); });
    m_cancel->setObjectName(QStringLiteral("building.cancel"));
    askRow->addWidget(m_cancel);
    cancelLayout->addLayout(askRow);
    m_question = new QWidget;
    auto* question = new QVBoxLayout(m_question);
    question->setContentsMargins(0, 0, 0, 0);
    question->setSpacing(6);
    auto* ask = new PlainLabel(QStringLiteral("Stop and delete the half-built server?"));
    ask->setObjectName(QStringLiteral("building.question"));
    ask->setTextStyle(11);
    question->addWidget(ask);
    auto* answers = new QHBoxLayout;
    answers->setSpacing(8);
    answers->addStretch(1);
    auto* keep = new PanelButton(QStringLiteral("Keep Building"), PanelButton::Style::Bordered,
        PanelButton::Size::Small, [this] { m_builder.setConfirmingCancel(false); });
    keep->setObjectName(QStringLiteral("building.keep"));
    auto* remove
        = new PanelButton(QStringLiteral("Delete It"), PanelButton::Style::Bordered, PanelButton::Size::Small, [this] {
              m_builder.setConfirmingCancel(false);
              m_builder.cancel();
          });
    remove->setObjectName(QStringLiteral("building.delete"));
    answers->addWidget(keep);
    answers->addWidget(remove);
    question->addLayout(answers);
    cancelLayout->addWidget(m_question);
    column->addWidget(m_cancelRow);

    connect(&builder, &ServerBuilder::jobChanged, this, &BuildingScreen::refresh);
    // m_showsJob starts true, so if there is no job yet, this first refresh hides every child.
    refresh();
}

BuildingScreen::~BuildingScreen()
{
    // Cancels any tick still pending with the source, so its callback cannot refresh a destroyed
    // screen.
    stopTicking();
}

void BuildingScreen::refresh()
{
    const std::optional<BuildJob>& job = m_builder.job();
    // Without a job the screen shows nothing rather than stale figures.
    if (m_showsJob != job.has_value()) {
        m_showsJob = job.has_value();
        // Only direct children are toggled. Widgets in the nested row layouts are also children of
        // this widget, so they are covered; the question, a child of the cancel row, goes with its
        // row.
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            child->setVisible(m_showsJob);
        }
    }
    if (!job) {
        return;
    }
    const QDateTime now = m_clock.now();
    const QString remaining = BuildProgress::remainingText(job->remaining(now));
    // The text is set only when it changes. The label is Fixed-width, so its size hint follows its
    // text, and updateGeometry lets the row re-measure.
    if (remaining != m_remaining->text()) {
        m_remaining->setText(remaining);
        m_remaining->updateGeometry();
    }
    m_title->setText(
        (job->replacing ? QStringLiteral("Building a new server in ") : QStringLiteral("Building your server in "))
        + job->region.city);
    // For example, a fraction of 0.4237 becomes 423.7 and rounds to 424. The clamp holds a
    // fraction outside 0 to 1 at 0 or 1000.
    m_bar->setValue(static_cast<int>(std::lround(std::clamp(job->fraction(now), 0.0, 1.0) * 1000)));
    m_step->setText(job->stepText());
    const QList<BuildStage> stages = BuildStage::allCases();
    for (int i = 0; i < stages.size(); ++i) {
        // Stages whose raw value is above the current stage's are in secondary ink. The current
        // stage and earlier ones are in primary ink.
        m_icons.at(i)->setMark(SetupView::stageIcon(stages.at(i), job->stage));
        m_stageTitles.at(i)->setInk(
            stages.at(i).rawValue() > job->stage.rawValue() ? Ink::secondary() : Ink::primary());
    }
    m_paused->setVisible(m_builder.tunnelPaused());
    // The whole cancel row, question included, hides during the test stage.
    const bool testing = job->stage == BuildStage::test;
    m_cancelRow->setVisible(!testing);
    const bool confirming = m_builder.confirmingCancel();
    m_cancel->setVisible(!confirming);
    m_question->setVisible(confirming);
}

void BuildingScreen::schedule()
{
    // Any pending tick is cancelled first, so only one is ever outstanding. Each tick clears
    // m_tick, refreshes and schedules the next one, which repeats every 500 ms.
    stopTicking();
    // The source is held in a QPointer, which becomes null if the shared source is destroyed;
    // stopTicking then skips the cancel call.
    m_source = &TimeSource::shared();
    m_tick = m_source->after(tick, this, [this] {
        m_tick = 0;
        refresh();
        schedule();
    });
}

void BuildingScreen::stopTicking()
{
    // A zero m_tick means no tick is pending.
    if (m_tick != 0 && m_source) {
        m_source->cancel(m_tick);
    }
    m_tick = 0;
}

void BuildingScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Refreshing right away on show avoids showing stale figures until the first tick, half a
    // second later.
    refresh();
    schedule();
}

void BuildingScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Once hidden, the screen stops ticking, but jobChanged still refreshes it.
    stopTicking();
}
