#pragma once

#include "interview/QuestionID.h"

// One step of the interview: a question, the screen that explains why a server of one's own
// helps, or the screen for someone already in a restricted country.
struct Screen
{
    enum class Kind { Question, Why, ThereAlready };

    Kind kind = Kind::Question;
    // Meaningful for a question screen only.
    QuestionID question = QuestionID::Place;

    static constexpr Screen ask(QuestionID id) { return Screen { Kind::Question, id }; }
    static constexpr Screen why() { return Screen { Kind::Why, QuestionID::Place }; }
    static constexpr Screen thereAlready() { return Screen { Kind::ThereAlready, QuestionID::Place }; }

    [[nodiscard]] constexpr bool isQuestion() const { return kind == Kind::Question; }

    friend constexpr bool operator==(const Screen& a, const Screen& b)
    {
        return a.kind == b.kind && (a.kind != Kind::Question || a.question == b.question);
    }
};
