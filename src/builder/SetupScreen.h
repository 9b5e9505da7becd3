#pragma once

#include "builder/BuildProblem.h"
#include "provider/Region.h"

#include <variant>

// What the set-up page shows. The page is closed when the builder holds no screen at all.
class SetupScreen
{
public:
    enum class Kind {
        // The chosen location, the location grid and the build button.
        confirm,
        // A problem's message and one button per action.
        problem,
        // The API-key entry with the key guide.
        connect,
        // Progress while the provider checks the key and the locations are prepared.
        checkingKey,
        // The progress of the build job.
        building,
    };

    static SetupScreen confirm(Region region);
    static SetupScreen problem(BuildProblem problem);
    static SetupScreen connect();
    static SetupScreen checkingKey();
    static SetupScreen building();

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool is(Kind kind) const { return m_kind == kind; }
    // The confirm screen's location; null on every other screen.
    [[nodiscard]] const Region* region() const { return std::get_if<Region>(&m_payload); }
    // The problem screen's problem; null on every other screen.
    [[nodiscard]] const BuildProblem* buildProblem() const { return std::get_if<BuildProblem>(&m_payload); }

    // Same case and equal payload.
    friend bool operator==(const SetupScreen&, const SetupScreen&) = default;

private:
    using Payload = std::variant<std::monostate, Region, BuildProblem>;
    SetupScreen(Kind kind, Payload payload);

    Kind m_kind;
    Payload m_payload;
};
