/*
 * Maps each question to the name used in stored state and in chip ids, and back again.
 * questionNamed() scans allQuestions and compares names exactly, case included, returning none for
 * any other string.
 */
#include "interview/QuestionID.h"

QString questionName(QuestionID id)
{
    switch (id) {
    case QuestionID::Place:
        return QStringLiteral("place");
    case QuestionID::Now:
        return QStringLiteral("now");
    case QuestionID::Length:
        return QStringLiteral("length");
    case QuestionID::Tried:
        return QStringLiteral("tried");
    case QuestionID::Need:
        return QStringLiteral("need");
    case QuestionID::Matters:
        return QStringLiteral("matters");
    case QuestionID::Devices:
        return QStringLiteral("devices");
    case QuestionID::Heard:
        return QStringLiteral("heard");
    }
    // Reached only for a value outside the enumerators, which gets an empty name.
    return {};
}

std::optional<QuestionID> questionNamed(const QString& name)
{
    for (const QuestionID id : allQuestions) {
        if (questionName(id) == name) {
            return id;
        }
    }
    return std::nullopt;
}
