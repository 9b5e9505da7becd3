#pragma once

#include "builder/BuildProblem.h"

#include <QByteArray>

#include <exception>

// Thrown by a build stage that must end the run with exactly this problem on the set-up page.
class Stop : public std::exception
{
public:
    explicit Stop(BuildProblem problem);

    [[nodiscard]] const BuildProblem& problem() const { return m_problem; }
    // The problem's message.
    [[nodiscard]] const char* what() const noexcept override { return m_utf8.constData(); }

private:
    BuildProblem m_problem;
    QByteArray m_utf8;
};
