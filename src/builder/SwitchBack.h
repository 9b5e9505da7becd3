#pragma once

#include "builder/BuildFiles.h"
#include "builder/BuildHost.h"
#include "platform/CancelToken.h"

#include <QCoroTask>

// Puts the tunnel back on the server it ran before a replacement that did not work, from the
// profile kept in "profile.previous.json". It touches no file: what the outcome means for the
// build's records is the builder's to carry out.
namespace SwitchBack {

enum class Outcome {
    // No tunnel side, or the switch was given up while it was asked: nothing changes.
    nothing,
    // The tunnel side refused the old profile (the administrator prompt was dismissed, or the
    // install failed): the build and the kept profile stay, for another try.
    refused,
    // The tunnel runs the old profile again, or there was none to go back to.
    switched,
};

QCoro::Task<Outcome> run(BuildHost::Weak host, BuildFiles files, CancelToken token);

} // namespace SwitchBack
