#pragma once

#include "interview/Answers.h"
#include "interview/Interview.h"
#include "interview/Screen.h"

#include <QObject>

#include <optional>

class Settings;

// The first-launch interview's state: the answers so far, the position among the screens, the
// direction of the last move and whether it is done. Kept across launches in the settings so
// that a user who closes the panel halfway picks up where they left off. Main thread only.
class InterviewModel : public QObject
{
    Q_OBJECT
public:
    // The figures of the progress bar.
    struct Steps
    {
        // Question screens in the list.
        int count = 0;
        // Question screens before the current position.
        int done = 0;
        // `done` while the current screen is a question; none on the other screens.
        std::optional<int> current;

        friend bool operator==(const Steps&, const Steps&) = default;
    };

    static const QString progressKey;
    static const QString doneKey;
    static const QString alreadyThereKey;

    // Restores the saved state; a saved value that cannot be read is removed.
    explicit InterviewModel(Settings& settings, QObject* parent = nullptr);

    [[nodiscard]] const Answers& answers() const { return m_answers; }
    [[nodiscard]] int index() const { return m_index; }
    // +1 after a move forward, -1 after a move back.
    [[nodiscard]] int direction() const { return m_direction; }
    [[nodiscard]] bool done() const { return m_done; }
    [[nodiscard]] bool shows() const { return !m_done; }

    [[nodiscard]] QList<Screen> screens() const { return Interview::screens(m_answers); }
    // The current screen; the position is clamped to the list, which a pick can shorten.
    [[nodiscard]] Screen screen() const;
    [[nodiscard]] QList<Interview::Chip> chips() const { return Interview::chips(m_answers, m_index); }
    [[nodiscard]] Steps steps() const;
    // The current screen is the last of the list: next() and skip() go no further, so only
    // finish() leads on from here.
    [[nodiscard]] bool isLast() const { return m_index >= screens().size() - 1; }
    // For the set-up page's roaming tip; survives the end of the interview.
    [[nodiscard]] bool wasAlreadyThere() const;

    // The page sets the direction just before it asks for a move.
    void setDirection(int direction);

    void pick(int option);
    void toggle(int option);
    void next();
    void back();
    void skip();
    void finish();
    // A server has become known: the interview ends for good.
    void serverExists();
    // A canned state for demonstrations; the settings are neither read nor written afterwards.
    void preview(const QString& name);

Q_SIGNALS:
    void changed();
    void answersChanged();
    void indexChanged();
    void directionChanged();
    void doneChanged();

private:
    void restore();
    void save();
    void setAnswers(const Answers& answers);
    void setIndex(int index);
    void setDone(bool done);

    Settings& m_settings;
    Answers m_answers;
    int m_index = 0;
    int m_direction = 1;
    bool m_done = false;
    bool m_persist = true;
};
