#pragma once

#include "interview/QuestionID.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <optional>
#include <set>

// The user's answers to the interview, one field per question. Every enumeration's values are
// the indices of its options, in order; they are also what is stored.
struct Answers
{
    enum class Place { China, Restricted, Travelling, Home };
    enum class Now { GoingSoon, Visiting, LiveThere };
    enum class Length { TenDays, OneToThree, Longer };
    enum class Tried { Dropped, Slow, Blocked, First };
    enum class Need { Work, Messaging, Ai, Streaming, Study, Gaming };
    enum class Matters { Speed, Connected, Privacy, Value };
    enum class Devices { Mac, MacPhone, More };
    enum class Heard { Creator, Friend, Search, Elsewhere };

    std::optional<Place> place;
    std::optional<Now> now;
    std::optional<Length> length;
    std::optional<Tried> tried;
    std::set<Need> need;
    std::optional<Matters> matters;
    std::optional<Devices> devices;
    std::optional<Heard> heard;

    // The option indices picked for a question; ascending for the one with several picks.
    [[nodiscard]] QList<int> picks(QuestionID id) const;
    // Stores picks. A single-choice question takes the first pick when it is an option's index
    // and is left unanswered otherwise; indices that are no option are dropped.
    void setPicks(QuestionID id, const QList<int>& picks);
    [[nodiscard]] bool isAnswered(QuestionID id) const { return !picks(id).isEmpty(); }
    // Lives in China or another restricted country.
    [[nodiscard]] bool livesThere() const;

    // The stored form: one integer per answered question and "need" always, as an array.
    [[nodiscard]] QJsonObject toJson() const;
    // None when a member has the wrong type, an index is no option, or "need" is missing.
    static std::optional<Answers> fromJson(const QJsonValue& value);

    friend bool operator==(const Answers&, const Answers&) = default;
};
