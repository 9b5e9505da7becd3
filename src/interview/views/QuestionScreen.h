#pragma once

#include "interview/Interview.h"
#include "interview/views/StyledRunsLabel.h"

#include <QList>
#include <QWidget>

#include <functional>

class BarButton;
class OptionRow;

// One question of the interview: its title, its subtitle with the key phrase in the interview's
// teal, a row per answer, and at the bottom a bar with Back and, by the question, Continue (several
// answers), Skip (a question that may stay unanswered) or nothing (one answer moves on by itself).
// On the last screen the bar offers a prominent "Done" that ends the interview, and Skip there
// ends it too: the list of screens goes no further, and nothing else would lead out.
//
// The screen holds no state of its own and calls no model: every click goes to the action given
// for it. The picks, whether there is a way back and whether this is the last screen are set
// from outside and change the rows and the bar in place.
class QuestionScreen : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        // An answer of a question with one answer was picked (its index).
        std::function<void(int)> pick;
        // An answer of a question with several was switched on or off.
        std::function<void(int)> toggle;
        std::function<void()> next;
        std::function<void()> back;
        std::function<void()> skip;
        // The interview ends.
        std::function<void()> finish;
    };

    QuestionScreen(const Interview::Question& question, const QList<int>& picks, bool canGoBack, bool last,
        Actions actions, QWidget* parent = nullptr);

    // The subtitle as runs: the text before the highlight, the highlight, the text after it. A
    // highlight that is absent, or not found exactly in the subtitle, leaves one plain run.
    [[nodiscard]] static QList<StyledRunsLabel::Run> subtitle(const Interview::Question& question);

    [[nodiscard]] const Interview::Question& question() const { return m_question; }
    [[nodiscard]] const QList<int>& picks() const { return m_picks; }
    void setPicks(const QList<int>& picks);
    [[nodiscard]] bool canGoBack() const { return m_canGoBack; }
    void setCanGoBack(bool canGoBack);
    [[nodiscard]] bool isLast() const { return m_last; }
    void setLast(bool last);

    [[nodiscard]] const QList<OptionRow*>& rows() const { return m_rows; }
    [[nodiscard]] BarButton* backButton() const { return m_back; }
    [[nodiscard]] BarButton* continueButton() const { return m_continue; }
    [[nodiscard]] BarButton* skipButton() const { return m_skip; }
    [[nodiscard]] BarButton* doneButton() const { return m_done; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

private:
    void updateBar();
    void optionClicked(int index);
    void skipClicked();

    Interview::Question m_question;
    QList<int> m_picks;
    bool m_canGoBack;
    bool m_last;
    Actions m_actions;
    QList<OptionRow*> m_rows;
    BarButton* m_back;
    BarButton* m_continue;
    BarButton* m_skip;
    BarButton* m_done;
};
