/*
 * Builds the page as a column: a header with the welcome label and progress segments, the chip
 * line, then the stage holding the current screen. Each model change schedules a refresh. refresh
 * updates the steps and chips, then either updates the shown screen in place, when index and
 * screen are unchanged, or presents a new screen in the model's direction. The screens' actions
 * call the static go and choose through a guarded model pointer, and those defer each move on the
 * shared time source with the model as context.
 */
#include "interview/views/InterviewView.h"

#include "interview/Interview.h"
#include "interview/InterviewModel.h"
#include "interview/views/ChipLine.h"
#include "interview/views/ProgressSegments.h"
#include "interview/views/QuestionScreen.h"
#include "interview/views/ScreenStage.h"
#include "interview/views/ThereAlreadyScreen.h"
#include "interview/views/WhyScreen.h"
#include "platform/Brand.h"
#include "ui/PlainLabel.h"
#include "ui/TimeSource.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

InterviewView::InterviewView(InterviewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_welcome(new PlainLabel(QStringLiteral("Welcome to ") + Brand::name))
    , m_progress(new ProgressSegments)
    , m_chips(new ChipLine)
    , m_stage(new ScreenStage)
{
    setObjectName(QStringLiteral("page.interview"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width set, containers ask heightForWidth, which sums the layout's height at
    // that width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 12);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    m_welcome->setObjectName(QStringLiteral("interview.welcome"));
    m_welcome->setTextStyle(13, QFont::Bold);
    m_welcome->setMaxLines(1);
    header->addWidget(m_welcome, 1, Qt::AlignVCenter);
    m_progress->setObjectName(QStringLiteral("interview.progress"));
    header->addWidget(m_progress, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addSpacing(10);

    m_chips->setObjectName(QStringLiteral("interview.chips"));
    column->addWidget(m_chips);
    column->addSpacing(12);

    m_stage->setObjectName(QStringLiteral("interview.stage"));
    column->addWidget(m_stage);

    connect(&model, &InterviewModel::changed, this, &InterviewView::scheduleRefresh);
    // Runs at once, so the first screen is in place before any change arrives.
    refresh();
}

InterviewView::~InterviewView() = default;

int InterviewView::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

QWidget* InterviewView::currentScreen() const
{
    return m_stage->current();
}

void InterviewView::scheduleRefresh()
{
    // Several changes in a row collapse into a single refresh.
    m_refreshLater.schedule();
}

void InterviewView::refresh()
{
    // A refresh that is still pending is cancelled, since this call covers it.
    m_refreshLater.cancel();
    if (!m_model) {
        return;
    }
    InterviewModel& model = *m_model;
    m_progress->setSteps(model.steps());
    m_chips->setChips(model.chips());

    const Screen screen = model.screen();
    QWidget* shown = m_stage->current();
    // Same step and same screen: the widget is kept and only its picks and buttons are updated, so
    // a pick does not replace the screen.
    if (shown && m_shownIndex == model.index() && m_shownScreen == screen) {
        updateScreen(shown);
        return;
    }
    // A negative stored index marks the first screen, and present is given false for it.
    const bool first = m_shownIndex < 0;
    m_shownIndex = model.index();
    m_shownScreen = screen;
    m_stage->present(makeScreen(screen), model.direction(), !first);
}

QWidget* InterviewView::makeScreen(const Screen& screen)
{
    InterviewModel& model = *m_model;
    // Each action holds a QPointer, so an action fired after the model is deleted does nothing.
    QPointer<InterviewModel> target = m_model;
    auto next = [target] {
        if (target) {
            go(*target, +1, false);
        }
    };
    auto back = [target] {
        if (target) {
            go(*target, -1, false);
        }
    };
    QWidget* made = nullptr;
    switch (screen.kind) {
    case Screen::Kind::Question: {
        const QuestionID id = screen.question;
        QuestionScreen::Actions actions;
        // A pick goes through choose, which picks and then advances after advanceDelay.
        actions.pick = [target, id](int option) {
            if (target) {
                choose(*target, option, id);
            }
        };
        actions.toggle = [target](int option) {
            if (target) {
                target->toggle(option);
            }
        };
        actions.next = next;
        actions.back = back;
        // Skip moves forward with skipping set, which calls the model's skip instead of next.
        actions.skip = [target] {
            if (target) {
                go(*target, +1, true);
            }
        };
        actions.finish = [target] {
            if (target) {
                target->finish();
            }
        };
        // The screen is built from the current answers, with its picks, back state and last state
        // given at creation; updateScreen refreshes those three later.
        made = new QuestionScreen(Interview::question(id, model.answers()), model.answers().picks(id),
            model.index() > 0, model.isLast(), std::move(actions));
        made->setObjectName(QStringLiteral("interview.question.") + questionName(id));
        break;
    }
    case Screen::Kind::Why:
        made = new WhyScreen(Interview::why(model.answers()), next, back);
        made->setObjectName(QStringLiteral("interview.why"));
        break;
    case Screen::Kind::ThereAlready:
        made = new ThereAlreadyScreen(Interview::thereAlreadyBody(model.answers()), next, back);
        made->setObjectName(QStringLiteral("interview.there"));
        break;
    }
    return made;
}

void InterviewView::updateScreen(QWidget* shown)
{
    // Only question screens carry state that changes without a move.
    auto* question = qobject_cast<QuestionScreen*>(shown);
    if (!question) {
        return;
    }
    const InterviewModel& model = *m_model;
    question->setPicks(model.answers().picks(question->question().id));
    question->setCanGoBack(model.index() > 0);
    question->setLast(model.isLast());
}

void InterviewView::choose(InterviewModel& model, int option, QuestionID id)
{
    model.pick(option);
    const int at = model.index();
    // The model is the step's context: the page may be gone when it falls due.
    TimeSource::shared().after(advanceDelay, &model, [m = &model, at, id] {
        // The advance happens only if the interview is not done and is still at the step and
        // question where the pick was made, so a back, skip or other move during the delay cancels
        // it.
        if (!m->done() && m->index() == at && m->screen() == Screen::ask(id)) {
            go(*m, +1, false);
        }
    });
}

void InterviewView::go(InterviewModel& model, int step, bool skipping)
{
    // The direction is set now, before the deferred move, so the refresh that follows presents the
    // new screen moving the right way.
    model.setDirection(step);
    // With a delay of 0 ms, the move runs later on the shared time source rather than inside the
    // click handler.
    TimeSource::shared().after(0, &model, [m = &model, step, skipping] {
        // An interview that ended meanwhile stays as it ended: a late move would write its
        // progress back into the settings.
        if (m->done()) {
            return;
        }
        if (skipping) {
            m->skip();
        } else if (step < 1) {
            m->back();
        } else {
            m->next();
        }
    });
}
