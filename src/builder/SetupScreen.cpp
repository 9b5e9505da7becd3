/*
 * Builds each screen kind with its payload: confirm carries a Region, problem a BuildProblem, and
 * the other three an empty monostate, so region() and buildProblem() return null for them.
 */
#include "builder/SetupScreen.h"

SetupScreen::SetupScreen(Kind kind, Payload payload)
    : m_kind(kind)
    , m_payload(std::move(payload))
{
}

SetupScreen SetupScreen::confirm(Region region)
{
    return { Kind::confirm, std::move(region) };
}

SetupScreen SetupScreen::problem(BuildProblem problem)
{
    return { Kind::problem, std::move(problem) };
}

SetupScreen SetupScreen::connect()
{
    return { Kind::connect, std::monostate {} };
}

SetupScreen SetupScreen::checkingKey()
{
    return { Kind::checkingKey, std::monostate {} };
}

SetupScreen SetupScreen::building()
{
    return { Kind::building, std::monostate {} };
}
