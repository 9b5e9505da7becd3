#pragma once

#include "interview/QuestionID.h"
#include "interview/Screen.h"
#include "ui/RefreshLater.h"

#include <QPointer>
#include <QWidget>

class ChipLine;
class InterviewModel;
class PlainLabel;
class ProgressSegments;
class ScreenStage;

// The first-launch interview's page in the panel: a header with the welcome line and the
// progress bars, the chips that sum up the answers so far, and the current screen (a question,
// the why screen or the already-there screen), which slides in from the side of travel. The
// screen area is as tall as the tallest screen can be, so the panel keeps one height throughout.
//
// It keeps no state the model holds: each change the model announces schedules one refresh,
// which updates the header, the chips and the screen in place, or brings in a new screen when
// the position moved. Clicks become the model's operations. Picking the one answer of a
// question moves on by itself 0.43 s later, unless the position moved meanwhile; every move sets
// the direction first and moves on the next pass of the event loop, so the leaving screen
// already knows which way to go. Those delayed steps belong to the model, not to the page: one
// that falls due after the page left the panel acts on the model alone, and none acts on an
// interview that has ended.
class InterviewView : public QWidget
{
    Q_OBJECT
public:
    // From a pick to the move on, in milliseconds.
    static constexpr int advanceDelay = 430;

    // `model` must outlive the page.
    explicit InterviewView(InterviewModel& model, QWidget* parent = nullptr);
    ~InterviewView() override;

    // A pick of option `option` on question `id`, a single-choice question: picks it at once and
    // moves on after advanceDelay if the model still shows that question at the same position.
    static void choose(InterviewModel& model, int option, QuestionID id);
    // A move: +1 forward (skipping leaves the question unanswered), -1 back.
    static void go(InterviewModel& model, int step, bool skipping);

    [[nodiscard]] PlainLabel* welcome() const { return m_welcome; }
    [[nodiscard]] ProgressSegments* progress() const { return m_progress; }
    [[nodiscard]] ChipLine* chipLine() const { return m_chips; }
    [[nodiscard]] ScreenStage* stage() const { return m_stage; }
    // The screen showing (or coming in) now, and the position it stands for.
    [[nodiscard]] QWidget* currentScreen() const;
    [[nodiscard]] int shownIndex() const { return m_shownIndex; }

    // Reads the model now instead of with the next pass of the event loop.
    void refresh();

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

private:
    void scheduleRefresh();
    [[nodiscard]] QWidget* makeScreen(const Screen& screen);
    void updateScreen(QWidget* shown);

    QPointer<InterviewModel> m_model;
    PlainLabel* m_welcome;
    ProgressSegments* m_progress;
    ChipLine* m_chips;
    ScreenStage* m_stage;
    int m_shownIndex = -1;
    Screen m_shownScreen;
    RefreshLater m_refreshLater { this, [this] { refresh(); } };
};
