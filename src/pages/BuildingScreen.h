#pragma once

#include "builder/BuildStage.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class Clock;
class LinkButton;
class PanelButton;
class PlainLabel;
class QProgressBar;
class ServerBuilder;
class StageIcon;
class TimeSource;

// The set-up page's build progress: the title, the bar, the step and the time left, one row per
// stage, and the question before the half-built server is deleted. The builder publishes the job
// only when it changes; the bar and the time left are worked out afresh from the job and the
// clock every half second while the screen shows, and on every change of the job.
class BuildingScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 tick = 500;

    BuildingScreen(ServerBuilder& builder, Clock& clock, QWidget* parent = nullptr);
    ~BuildingScreen() override;

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void schedule();
    void stopTicking();

    ServerBuilder& m_builder;
    Clock& m_clock;
    PlainLabel* m_title;
    QProgressBar* m_bar;
    PlainLabel* m_step;
    PlainLabel* m_remaining;
    QList<StageIcon*> m_icons;
    QList<PlainLabel*> m_stageTitles;
    PlainLabel* m_paused;
    QWidget* m_cancelRow;
    PanelButton* m_cancel;
    QWidget* m_question;
    bool m_showsJob = true;
    QPointer<TimeSource> m_source;
    quint64 m_tick = 0;
};
