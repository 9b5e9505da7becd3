#pragma once

#include <QString>

#include <array>
#include <optional>

// The interview's eight questions, in the order they are asked.
enum class QuestionID { Place, Now, Length, Tried, Need, Matters, Devices, Heard };

inline constexpr std::array<QuestionID, 8> allQuestions { QuestionID::Place, QuestionID::Now, QuestionID::Length,
    QuestionID::Tried, QuestionID::Need, QuestionID::Matters, QuestionID::Devices, QuestionID::Heard };

// The stable name of a question ("place", "now", ...), used in stored state and chip ids.
QString questionName(QuestionID id);
std::optional<QuestionID> questionNamed(const QString& name);
