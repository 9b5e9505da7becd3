/*
 * Builds invisible screens with the longest text each can show: one ghost per question, one
 * already-there screen and one per why text, all laid at the top-left. Marked still and given a
 * zero-opacity effect before any screen is built, they take part in layout but are never seen.
 * heightForWidth() and sizeHint() take the largest values over all of them, and resizeEvent()
 * keeps each at the given width and its own height for it.
 */
#include "interview/views/SizingGhosts.h"

#include "interview/views/InterviewStyle.h"
#include "interview/views/QuestionScreen.h"
#include "interview/views/ThereAlreadyScreen.h"
#include "interview/views/WhyScreen.h"

#include <QGraphicsOpacityEffect>

Answers SizingGhosts::longest()
{
    Answers answers;
    answers.place = Answers::Place::China;
    answers.now = Answers::Now::Visiting;
    answers.length = Answers::Length::OneToThree;
    answers.tried = Answers::Tried::Dropped;
    // Every need is chosen, so the needs list is as long as it gets.
    answers.need = { Answers::Need::Work, Answers::Need::Messaging, Answers::Need::Ai, Answers::Need::Streaming,
        Answers::Need::Study, Answers::Need::Gaming };
    answers.matters = Answers::Matters::Connected;
    answers.devices = Answers::Devices::More;
    answers.heard = Answers::Heard::Friend;
    return answers;
}

Answers SizingGhosts::restricted()
{
    // The longest answers with the place changed, for the already-there text.
    Answers answers = longest();
    answers.place = Answers::Place::Restricted;
    return answers;
}

QList<Interview::Why> SizingGhosts::whys()
{
    // Three answer sets, each giving one of the why screen's texts.
    Answers china;
    china.place = Answers::Place::China;
    china.tried = Answers::Tried::Dropped;
    Answers home;
    home.place = Answers::Place::Home;
    home.tried = Answers::Tried::Dropped;
    Answers first;
    first.tried = Answers::Tried::First;
    return { Interview::why(china), Interview::why(home), Interview::why(first) };
}

SizingGhosts::SizingGhosts(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Set before any copy is shown, so none of them starts an animation.
    InterviewStyle::setStill(this, true);
    // Laid out at full size so their heights are true, but never drawn and never reached.
    auto* invisible = new QGraphicsOpacityEffect(this);
    invisible->setOpacity(0);
    setGraphicsEffect(invisible);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setEnabled(false);
    setFocusPolicy(Qt::NoFocus);

    const Answers answers = longest();
    for (QuestionID id : allQuestions) {
        // Every question is built from the same longest answers.
        m_ghosts.append(new QuestionScreen(Interview::question(id, answers), {}, true, false, {}, this));
    }
    m_ghosts.append(new ThereAlreadyScreen(Interview::thereAlreadyBody(restricted()), {}, {}, this));
    for (const Interview::Why& why : whys()) {
        m_ghosts.append(new WhyScreen(why, {}, {}, this));
    }
}

int SizingGhosts::heightForWidth(int width) const
{
    int tallest = 0;
    for (const QWidget* ghost : m_ghosts) {
        // The tallest ghost at this width.
        tallest = std::max(tallest, ghost->heightForWidth(width));
    }
    return tallest;
}

QSize SizingGhosts::sizeHint() const
{
    int widest = 0;
    for (const QWidget* ghost : m_ghosts) {
        widest = std::max(widest, ghost->sizeHint().width());
    }
    // The widest ghost's width, and the tallest height at that width.
    return { widest, heightForWidth(widest) };
}

void SizingGhosts::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QWidget* ghost : m_ghosts) {
        // Each ghost gets its own height, not the widget's, so its layout at that width holds.
        ghost->setGeometry(0, 0, width(), ghost->heightForWidth(width()));
    }
}
