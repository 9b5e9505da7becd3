/*
 * Estimates a build's progress and remaining time from its job, and converts jobs to and from
 * JSON. Both estimates start from slotOf, which picks the share of the bar the current stage owns
 * (for install, one of installSteps equal sub-slots), when that share began, and its expected
 * seconds. fromJson reads every member before it checks the reader, so one bad member fails the
 * whole record.
 */
#include "builder/BuildJob.h"

#include "platform/JsonReader.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// A stretch of the progress bar, the time it was entered, and the seconds that scale the approach
// across it.
struct Slot
{
    double from;
    double to;
    QDateTime began;
    double tau;
};

Slot slotOf(const BuildJob& job)
{
    const BuildStage::Span span = job.stage.span();
    if (job.stage != BuildStage::install) {
        return { span.start, span.end, job.stageStarted, job.stage.expected() };
    }
    // For example, were install's span 0.5 to 0.8, each of the 6 sub-slots would be 0.05 wide, and
    // step 3 would give index 2, the slot 0.6 to 0.65.
    const double width = (span.end - span.start) / static_cast<double>(BuildJob::installSteps);
    // installStep − 1 held to the sub-slots, compared before subtracting so that no value of
    // the remote step can overflow.
    qint64 index = 0;
    if (job.installStep >= BuildJob::installSteps) {
        index = BuildJob::installSteps - 1;
    } else if (job.installStep > 1) {
        index = job.installStep - 1;
    }
    // Step 1 and earlier are timed from the stage start; later steps from when the step was
    // reported, or from the stage start when no time was saved.
    const QDateTime began = job.installStep >= 2 && job.installStepAt ? *job.installStepAt : job.stageStarted;
    return { span.start + static_cast<double>(index) * width, span.start + static_cast<double>(index + 1) * width,
        began, BuildJob::secondsPerStep };
}

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

} // namespace

QString BuildJob::newToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

double BuildJob::fraction(const QDateTime& now) const
{
    const Slot slot = slotOf(*this);
    const double elapsed = std::max(secondsBetween(slot.began, now), 0.0);
    // Rises toward 95% of the slot and never reaches its end, so entering the next slot never
    // lowers the bar; after one tau it stands at from + 0.95 × 0.632, about 60% of the width.
    return slot.from + (slot.to - slot.from) * 0.95 * (1.0 - std::exp(-elapsed / slot.tau));
}

double BuildJob::remaining(const QDateTime& now) const
{
    const Slot slot = slotOf(*this);
    // The current slot always counts at least 5 seconds, even once its expected time is over.
    const double first = std::max(slot.tau - secondsBetween(slot.began, now), 5.0);
    double extra = 0;
    if (stage == BuildStage::install) {
        // In floating point: the step is the remote server's number and may be any 64-bit
        // value; a step above the last makes this negative, as it should.
        const double step = static_cast<double>(std::max<qint64>(installStep, 1));
        // At step 2, say, four more steps of 20 seconds add 80; step 0 counts as step 1.
        extra = (static_cast<double>(installSteps) - step) * secondsPerStep;
    }
    double later = 0;
    // Every stage after the current one, by raw value, adds its whole expected time.
    for (const BuildStage& each : BuildStage::allCases()) {
        if (each.rawValue() > stage.rawValue()) {
            later += each.expected();
        }
    }
    return first + extra + later;
}

QString BuildJob::stepText() const
{
    if (note) {
        return *note;
    }
    const QString ellipsis = QStringLiteral("\u2026");
    if (stage == BuildStage::install && installLabel) {
        return *installLabel + ellipsis;
    }
    return stage.title() + ellipsis;
}

QJsonObject BuildJob::toJson() const
{
    QJsonObject object {
        { QStringLiteral("region"), region.toJson() },
        { QStringLiteral("stage"), stage.rawValue() },
        { QStringLiteral("stageStarted"), JsonReader::dateValue(stageStarted) },
        { QStringLiteral("installStep"), installStep },
        { QStringLiteral("token"), token },
    };
    const auto put = [&object](const char* key, const std::optional<QString>& value) {
        if (value) {
            object.insert(QLatin1String(key), *value);
        }
    };
    put("instanceID", instanceID);
    put("ip", ip);
    put("installLabel", installLabel);
    put("replacing", replacing);
    put("note", note);
    if (installStepAt) {
        object.insert(QLatin1String("installStepAt"), JsonReader::dateValue(*installStepAt));
    }
    return object;
}

std::optional<BuildJob::Decoded> BuildJob::fromJson(const QJsonValue& value)
{
    JsonReader reader(value);
    const auto region = Region::fromJson(reader.objectMember(QLatin1String("region")));
    const auto stage = BuildStage::fromRawValue(reader.integer(QLatin1String("stage")));
    BuildJob job {
        .region = region.value_or(Region {}),
        .stage = stage.value_or(BuildStage::create),
        .stageStarted = reader.date(QLatin1String("stageStarted")),
        .instanceID = reader.optionalString(QLatin1String("instanceID")),
        .ip = reader.optionalString(QLatin1String("ip")),
        .installStep = reader.integer(QLatin1String("installStep")),
        .installLabel = reader.optionalString(QLatin1String("installLabel")),
        .installStepAt = reader.optionalDate(QLatin1String("installStepAt")),
        .replacing = reader.optionalString(QLatin1String("replacing")),
        .note = reader.optionalString(QLatin1String("note")),
    };
    const auto token = reader.optionalString(QLatin1String("token"));
    // The region and stage defaults above only fill the struct; a missing region or an unknown
    // stage still fails the record here.
    if (!reader.ok() || !region || !stage) {
        return std::nullopt;
    }
    const bool tokenWasMissing = !token.has_value();
    if (token) {
        job.token = *token;
    }
    return Decoded { std::move(job), tokenWasMissing };
}
