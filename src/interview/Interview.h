#pragma once

#include "interview/Answers.h"
#include "interview/QuestionID.h"
#include "interview/Screen.h"

#include <QList>
#include <QString>

#include <optional>

// The interview's content and rules, free of any user interface and storage: the texts and
// options of every question, which screens a set of answers leads through, which answers no
// longer apply, and the chips that sum up the answers so far. Pure functions.
namespace Interview {

struct Option
{
    // A key of the line-icon table.
    QString icon;
    QString title;
    std::optional<QString> detail;
    // A small badge beside the title.
    std::optional<QString> tag;
    // The short text of the chip line; the title when absent.
    std::optional<QString> chip;

    [[nodiscard]] QString chipText() const { return chip.value_or(title); }
    friend bool operator==(const Option&, const Option&) = default;
};

struct Question
{
    QuestionID id = QuestionID::Place;
    QString title;
    QString subtitle;
    // A part of the subtitle shown bold in the interview's colour.
    std::optional<QString> highlight;
    // An option's position is the index of the answer it stands for.
    QList<Option> options;
    bool multi = false;
    bool skippable = false;

    friend bool operator==(const Question&, const Question&) = default;
};

struct Chip
{
    // Unique within one chip line: the question's name, ":", and the option's index.
    QString id;
    QString text;

    friend bool operator==(const Chip&, const Chip&) = default;
};

struct Why
{
    // The body marks bold runs with "**" pairs.
    QString title;
    QString body;

    friend bool operator==(const Why&, const Why&) = default;
};

// Of the answers only the place is read (it words two titles).
Question question(QuestionID id, const Answers& answers);
QList<Screen> screens(const Answers& answers);
// The answers with every question cleared whose screen the answers no longer lead through.
Answers pruned(const Answers& answers);
// In China or another restricted country already, visiting or living there.
bool alreadyThere(const Answers& answers);
Why why(const Answers& answers);
extern const QString thereAlreadyTitle;
QString thereAlreadyBody(const Answers& answers);
// The chips of the answers given on the first `count` screens.
QList<Chip> chips(const Answers& answers, int count);

} // namespace Interview
