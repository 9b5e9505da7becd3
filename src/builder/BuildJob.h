#pragma once

#include "builder/BuildStage.h"
#include "provider/Region.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The server build in progress. The builder saves it whenever it changes, so that a build goes
// on at its stage after the application is restarted.
struct BuildJob
{
    // The number of steps the server installer reports, and the expected seconds of one.
    static constexpr qint64 installSteps = 6;
    static constexpr double secondsPerStep = 20;

    Region region;
    BuildStage stage = BuildStage::create;
    QDateTime stageStarted;
    // The provider's ID of the new instance, once it exists.
    std::optional<QString> instanceID = std::nullopt;
    std::optional<QString> ip = std::nullopt;
    // The last step the installer reported; 0 before any. It comes from the remote server, so
    // every use of it must hold for any 64-bit value.
    qint64 installStep = 0;
    std::optional<QString> installLabel = std::nullopt;
    // When that step was first reported.
    std::optional<QDateTime> installStepAt = std::nullopt;
    // The instance ID of the managed server that this build replaces.
    std::optional<QString> replacing = std::nullopt;
    // Shown instead of the stage's text.
    std::optional<QString> note = std::nullopt;
    // The build's own name: the new instance carries the provider tag "skerrow-" + token, so
    // that it can be found even when its ID was never learnt.
    QString token = newToken();

    // A fresh random UUID in lower case, 36 characters.
    static QString newToken();

    // The whole build's progress between 0 and 1 at `now`.
    [[nodiscard]] double fraction(const QDateTime& now) const;
    // The estimated seconds until the whole build ends.
    [[nodiscard]] double remaining(const QDateTime& now) const;
    // The line shown under the progress bar.
    [[nodiscard]] QString stepText() const;

    [[nodiscard]] QJsonObject toJson() const;

    // A decoded job, and whether its record held no token. A job read without one carries a
    // fresh token that exists nowhere else yet: it must be saved before any instance is tagged
    // with it, or a server could be created that no later run can find by its tag.
    struct Decoded;
    // Strict: a missing required member, a member of the wrong type or a stage outside 0 to 3
    // fails the whole record; unknown members are ignored.
    static std::optional<Decoded> fromJson(const QJsonValue& value);

    friend bool operator==(const BuildJob&, const BuildJob&) = default;
};

struct BuildJob::Decoded
{
    BuildJob job;
    bool tokenWasMissing = false;
};
