/*
 * Converts interview answers between typed fields, plain option indices and JSON. picks and
 * setPicks map each question to its field: a single optional enum for most, and the Need set for
 * the one multi-choice question, with optionCount bounding every index. toJson writes the Need
 * array always and other answers only when given; fromJson reads them back and rejects the whole
 * object on any out-of-range or malformed value.
 */
#include "interview/Answers.h"

#include "platform/JsonReader.h"

#include <QJsonArray>

namespace {

// An unlisted id gives 0, which puts every pick for it out of range.
constexpr int optionCount(QuestionID id)
{
    switch (id) {
    case QuestionID::Place:
    case QuestionID::Tried:
    case QuestionID::Matters:
    case QuestionID::Heard:
        return 4;
    case QuestionID::Now:
    case QuestionID::Length:
    case QuestionID::Devices:
        return 3;
    case QuestionID::Need:
        return 6;
    }
    return 0;
}

// One answer becomes a one-element list, or an empty list when unanswered, so single and
// multi-choice questions share one shape.
template <typename E> QList<int> single(const std::optional<E>& answer)
{
    return answer ? QList<int> { static_cast<int>(*answer) } : QList<int> {};
}

template <typename E> void setSingle(std::optional<E>& answer, QuestionID id, const QList<int>& picks)
{
    // Only the first pick counts: for Place (options 0 to 3), {2, 0} sets option 2, while {4} or
    // {} clears the answer.
    if (!picks.isEmpty() && picks.first() >= 0 && picks.first() < optionCount(id)) {
        answer = static_cast<E>(picks.first());
    } else {
        answer.reset();
    }
}

} // namespace

QList<int> Answers::picks(QuestionID id) const
{
    switch (id) {
    case QuestionID::Place:
        return single(place);
    case QuestionID::Now:
        return single(now);
    case QuestionID::Length:
        return single(length);
    case QuestionID::Tried:
        return single(tried);
    case QuestionID::Need: {
        QList<int> out;
        for (const Need n : need) {
            out.append(static_cast<int>(n));
        }
        return out;
    }
    case QuestionID::Matters:
        return single(matters);
    case QuestionID::Devices:
        return single(devices);
    case QuestionID::Heard:
        return single(heard);
    }
    return {};
}

void Answers::setPicks(QuestionID id, const QList<int>& picks)
{
    switch (id) {
    case QuestionID::Place:
        setSingle(place, id, picks);
        return;
    case QuestionID::Now:
        setSingle(now, id, picks);
        return;
    case QuestionID::Length:
        setSingle(length, id, picks);
        return;
    case QuestionID::Tried:
        setSingle(tried, id, picks);
        return;
    case QuestionID::Need:
        // Need is replaced as a whole; out-of-range picks are skipped rather than failing.
        need.clear();
        for (const int pick : picks) {
            if (pick >= 0 && pick < optionCount(id)) {
                need.insert(static_cast<Need>(pick));
            }
        }
        return;
    case QuestionID::Matters:
        setSingle(matters, id, picks);
        return;
    case QuestionID::Devices:
        setSingle(devices, id, picks);
        return;
    case QuestionID::Heard:
        setSingle(heard, id, picks);
        return;
    }
}

bool Answers::livesThere() const
{
    // Both must hold: a restricted place alone, or living there without a place, gives false.
    return (place == Place::China || place == Place::Restricted) && now == Now::LiveThere;
}

QJsonObject Answers::toJson() const
{
    QJsonObject object;
    for (const QuestionID id : allQuestions) {
        const QList<int> p = picks(id);
        // Need is written even when empty, as [], so its key is always present; unanswered single
        // questions are left out.
        if (id == QuestionID::Need) {
            QJsonArray array;
            for (const int pick : p) {
                array.append(pick);
            }
            object.insert(questionName(id), array);
        } else if (!p.isEmpty()) {
            object.insert(questionName(id), p.first());
        }
    }
    return object;
}

std::optional<Answers> Answers::fromJson(const QJsonValue& value)
{
    JsonReader reader(value);
    Answers answers;
    for (const QuestionID id : allQuestions) {
        const QString name = questionName(id);
        const QByteArray key = name.toLatin1();
        if (id == QuestionID::Need) {
            const QJsonArray array = reader.array(QLatin1StringView(key));
            for (const QJsonValue& element : array) {
                const auto pick = JsonReader::wholeNumber(element);
                // Unlike setPicks, one bad element here fails the whole parse rather than being
                // skipped.
                if (!pick || *pick < 0 || *pick >= optionCount(id)) {
                    return std::nullopt;
                }
                answers.need.insert(static_cast<Need>(*pick));
            }
            continue;
        }
        const auto pick = reader.optionalInteger(QLatin1StringView(key));
        // The reader's state is checked right after each single read, so a malformed value stops
        // parsing there.
        if (!reader.ok()) {
            return std::nullopt;
        }
        if (pick) {
            if (*pick < 0 || *pick >= optionCount(id)) {
                return std::nullopt;
            }
            answers.setPicks(id, { static_cast<int>(*pick) });
        }
    }
    // This final check covers the Need array reads, whose reader state is not checked inside the
    // loop.
    if (!reader.ok()) {
        return std::nullopt;
    }
    return answers;
}
