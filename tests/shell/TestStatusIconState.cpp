/*
 * Table-driven test of StatusIconState::of, which picks the tray icon state from four boolean
 * inputs and the tunnel phase. Each Row carries a case name, and that name becomes the test's
 * suffix. The first rows vary only the phase under plain on or off inputs; the later rows set
 * flags that override the phase or are ignored by it.
 */
#include "shell/StatusIconState.h"

#include "tunnel/Phase.h"

#include <gtest/gtest.h>

namespace {

using State = TunnelIcon::State;

struct Row
{
    const char* name;
    StatusIconState::Inputs inputs;
    Phase phase;
    State state;
};

class StatusIcon : public testing::TestWithParam<Row>
{
};

TEST_P(StatusIcon, FollowsTheRulesInOrder)
{
    EXPECT_EQ(StatusIconState::of(GetParam().inputs, GetParam().phase), GetParam().state);
}

// plainOn sets only the second of the four positional flags, the one the rows call on; plainOff
// leaves all of them false.
const StatusIconState::Inputs plainOn { false, true, false, false };
const StatusIconState::Inputs plainOff {};

INSTANTIATE_TEST_SUITE_P(Rows, StatusIcon,
    testing::Values(Row { "connected", plainOn, Phase::connected(74, QStringLiteral("reality")), State::Connected },
        Row { "starting", plainOn, Phase::starting(), State::Connecting },
        Row { "reconnecting", plainOn, Phase::reconnecting(), State::Connecting },
        Row { "needsProfile", plainOff, Phase::needsProfile(), State::Disconnected },
        Row { "off", plainOff, Phase::off(), State::Disconnected },
        Row { "blockedByVPN", plainOn, Phase::blockedByVPN(QStringLiteral("ExpressVPN")), State::Warning },
        Row { "failed", plainOn, Phase::failed(QStringLiteral("sing-box is not installed.")), State::Warning },
        Row { "blockedByWarp", plainOn, Phase::blockedByWarp(), State::Warning },
        Row { "turnedOff", plainOff, Phase::turnedOff(), State::Warning },
        Row { "buildingWhileOff", { true, false, false, false }, Phase::off(), State::Connecting },
        Row { "buildingBeatsWarp", { true, true, true, false }, Phase::connected(10, {}), State::Connecting },
        Row { "onWithWarpWhileConnected", { false, true, true, false }, Phase::connected(10, {}), State::Warning },
        Row { "onWithAnotherVPN", { false, true, false, true }, Phase::connected(10, {}), State::Warning },
        Row { "offWithWarpFollowsThePhase", { false, false, true, false }, Phase::off(), State::Disconnected },
        Row { "offWithAnotherVPNFollowsThePhase", { false, false, false, true }, Phase::off(), State::Disconnected }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
