/*
 * Encodes the message to UTF-8 once, so what() returns a pointer that lives as long as the
 * exception.
 */
#include "builder/Stop.h"

Stop::Stop(BuildProblem problem)
    : m_problem(std::move(problem))
    , m_utf8(m_problem.message.toUtf8())
{
}
