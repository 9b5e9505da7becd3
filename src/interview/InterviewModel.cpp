/*
 * Holds the interview's state and keeps it in the settings. The constructor runs restore(), which
 * reads the done flag and a JSON progress value holding the answers and the index, prunes the
 * answers and clamps the index to the screens they lead to. pick, toggle, next, back and skip
 * change the answers or the index through setters that publish their change signals, then save()
 * writes the progress together with the already-there flag. finish() marks the interview done and
 * removes the progress. preview() switches persistence off, so save(), finish() and
 * wasAlreadyThere() stop touching the settings from then on.
 */
#include "interview/InterviewModel.h"

#include "platform/JsonReader.h"
#include "platform/Publish.h"
#include "platform/Settings.h"

#include <QJsonDocument>

const QString InterviewModel::progressKey = QStringLiteral("interview");
const QString InterviewModel::doneKey = QStringLiteral("interviewDone");
const QString InterviewModel::alreadyThereKey = QStringLiteral("interviewAlreadyThere");

namespace {

// The stored shape. The index is read as 64 bits and only narrowed after restore() has clamped it
// to the screen list.
struct Saved
{
    Answers answers;
    qint64 index = 0;
};

// Any failure gives none: input that does not parse, a document that is not an object, a member
// the reader rejects, or answers that fromJson refuses. reader.ok() is checked once, after both
// reads.
std::optional<Saved> readSaved(const QByteArray& data)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    JsonReader reader(document.object());
    const QJsonObject answersObject = reader.objectMember(QLatin1StringView("answers"));
    const qint64 index = reader.integer(QLatin1StringView("index"));
    if (!reader.ok()) {
        return std::nullopt;
    }
    const auto answers = Answers::fromJson(answersObject);
    if (!answers) {
        return std::nullopt;
    }
    return Saved { *answers, index };
}

} // namespace

InterviewModel::InterviewModel(Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
    restore();
}

void InterviewModel::restore()
{
    // The done flag is read even when no progress is stored.
    m_done = m_settings.boolean(doneKey);
    const auto data = m_settings.data(progressKey);
    if (!data) {
        return;
    }
    const auto saved = readSaved(*data);
    if (!saved) {
        // Unreadable progress is removed, and the model keeps its empty answers at index 0.
        m_settings.remove(progressKey);
        return;
    }
    // The stored answers are pruned before the index is clamped, because pruning can shorten the
    // list. For example, a saved index of 12 against a 9-screen list becomes 8, and a negative
    // index becomes 0.
    m_answers = Interview::pruned(saved->answers);
    const auto last = static_cast<qint64>(Interview::screens(m_answers).size()) - 1;
    m_index = static_cast<int>(std::clamp<qint64>(saved->index, 0, last));
}

void InterviewModel::save()
{
    if (!m_persist) {
        return;
    }
    const QJsonObject saved { { QStringLiteral("answers"), m_answers.toJson() }, { QStringLiteral("index"), m_index } };
    m_settings.setData(progressKey, QJsonDocument(saved).toJson(QJsonDocument::Compact));
    // The flag is written on every save, so wasAlreadyThere() can still answer after finish() has
    // removed the progress.
    m_settings.setBoolean(alreadyThereKey, Interview::alreadyThere(m_answers));
}

Screen InterviewModel::screen() const
{
    const QList<Screen> list = screens();
    // The index can point past the end after a pick has shortened the list; clamping keeps this in
    // range.
    return list[std::clamp<qsizetype>(m_index, 0, list.size() - 1)];
}

InterviewModel::Steps InterviewModel::steps() const
{
    const QList<Screen> list = screens();
    Steps steps;
    for (const Screen& s : list) {
        steps.count += s.isQuestion() ? 1 : 0;
    }
    // Example: with the list Place, Now, ThereAlready, Length and the index at 3, done is 2 (Place
    // and Now) and current is 2; at index 2, the ThereAlready screen, current stays empty.
    const auto before = std::min<qsizetype>(std::max(m_index, 0), list.size());
    for (qsizetype i = 0; i < before; ++i) {
        steps.done += list[i].isQuestion() ? 1 : 0;
    }
    if (screen().isQuestion()) {
        steps.current = steps.done;
    }
    return steps;
}

bool InterviewModel::wasAlreadyThere() const
{
    if (Interview::alreadyThere(m_answers)) {
        return true;
    }
    // During a preview the stored flag is ignored, and only the canned answers count.
    return m_persist && m_settings.boolean(alreadyThereKey);
}

void InterviewModel::setDirection(int direction)
{
    publish(this, m_direction, direction, &InterviewModel::directionChanged);
}

// The pick replaces any earlier answer and is then pruned, because a changed place or now can drop
// later screens. The index is left as it is, and screen() clamps it.
void InterviewModel::pick(int option)
{
    const Screen current = screen();
    if (!current.isQuestion()) {
        return;
    }
    Answers answers = m_answers;
    answers.setPicks(current.question, { option });
    setAnswers(Interview::pruned(answers));
    save();
}

// Picks stay ascending, matching what picks() returns. Unlike pick(), the result is not pruned.
void InterviewModel::toggle(int option)
{
    const Screen current = screen();
    if (!current.isQuestion()) {
        return;
    }
    QList<int> picks = m_answers.picks(current.question);
    if (picks.contains(option)) {
        picks.removeAll(option);
    } else {
        picks.append(option);
        std::sort(picks.begin(), picks.end());
    }
    Answers answers = m_answers;
    answers.setPicks(current.question, picks);
    setAnswers(answers);
    save();
}

void InterviewModel::next()
{
    // Already on the last screen: nothing moves and nothing is saved.
    if (m_index >= screens().size() - 1) {
        return;
    }
    setDirection(1);
    setIndex(m_index + 1);
    save();
}

void InterviewModel::back()
{
    if (m_index < 1) {
        return;
    }
    setDirection(-1);
    setIndex(m_index - 1);
    save();
}

// The answer is cleared without pruning; next() then does the moving and, when a screen follows,
// the saving.
void InterviewModel::skip()
{
    const Screen current = screen();
    if (!current.isQuestion()) {
        return;
    }
    Answers answers = m_answers;
    answers.setPicks(current.question, {});
    setAnswers(answers);
    next();
}

// Done is set in memory in every case; the settings are written only while persisting, and the
// progress is dropped there.
void InterviewModel::finish()
{
    setDone(true);
    if (m_persist) {
        m_settings.setBoolean(doneKey, true);
        m_settings.remove(progressKey);
    }
}

// Finishes at most once; a server found after the interview has ended changes nothing.
void InterviewModel::serverExists()
{
    if (!m_done) {
        finish();
    }
}

// An unknown name leaves empty answers on the Place screen. Each canned set of answers is chosen
// so that its target screen appears in its list.
void InterviewModel::preview(const QString& name)
{
    m_persist = false;
    Answers answers;
    Screen target = Screen::ask(QuestionID::Place);
    if (name == QLatin1StringView("need")) {
        answers.place = Answers::Place::China;
        answers.now = Answers::Now::LiveThere;
        answers.tried = Answers::Tried::Dropped;
        answers.need = { Answers::Need::Work, Answers::Need::Ai };
        target = Screen::ask(QuestionID::Need);
    } else if (name == QLatin1StringView("why")) {
        answers.place = Answers::Place::China;
        answers.now = Answers::Now::Visiting;
        answers.length = Answers::Length::TenDays;
        answers.tried = Answers::Tried::Blocked;
        target = Screen::why();
    } else if (name == QLatin1StringView("there")) {
        answers.place = Answers::Place::China;
        answers.now = Answers::Now::Visiting;
        target = Screen::thereAlready();
    }
    setDone(false);
    setAnswers(answers);
    // indexOf gives -1 for a target that is not in the list, which the max turns into 0.
    setIndex(static_cast<int>(std::max<qsizetype>(Interview::screens(answers).indexOf(target), 0)));
}

void InterviewModel::setAnswers(const Answers& answers)
{
    publish(this, m_answers, answers, &InterviewModel::answersChanged);
}

void InterviewModel::setIndex(int index)
{
    publish(this, m_index, index, &InterviewModel::indexChanged);
}

void InterviewModel::setDone(bool done)
{
    publish(this, m_done, done, &InterviewModel::doneChanged);
}
