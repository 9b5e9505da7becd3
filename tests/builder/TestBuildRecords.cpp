#include "builder/BootScript.h"
#include "builder/BuildJob.h"
#include "builder/BuildProgress.h"
#include "builder/BuildStage.h"
#include "builder/ManagedServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();

Region tokyo()
{
    return Region { QStringLiteral("nrt"), QStringLiteral("Tokyo"), QStringLiteral("ping-nrt.example.test") };
}

// A job in `stage` that began at `start`; `stepAt` is seconds after `start`.
BuildJob jobAt(BuildStage stage, qint64 step = 0, std::optional<double> stepAt = std::nullopt)
{
    BuildJob job { .region = tokyo(), .stage = stage, .stageStarted = start, .installStep = step };
    if (stepAt) {
        job.installStepAt = start.addMSecs(static_cast<qint64>(*stepAt * 1000));
    }
    return job;
}

QJsonObject parseObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// ---- BuildStage ---------------------------------------------------------------------------

TEST(BuildStage, TableInRawValueOrder)
{
    struct Row
    {
        BuildStage::Value value;
        int raw;
        const char* title;
        double from, to, expected;
    };
    const Row rows[] = {
        { BuildStage::create, 0, "Creating your server", 0.00, 0.05, 3 },
        { BuildStage::startUp, 1, "Starting it up", 0.05, 0.40, 60 },
        { BuildStage::install, 2, "Installing", 0.40, 0.90, 120 },
        { BuildStage::test, 3, "Testing the connection", 0.90, 1.00, 10 },
    };
    const QList<BuildStage> all = BuildStage::allCases();
    ASSERT_EQ(all.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].title);
        EXPECT_EQ(all[i].value(), rows[i].value);
        EXPECT_EQ(all[i].rawValue(), rows[i].raw);
        EXPECT_EQ(all[i].title(), QString::fromUtf8(rows[i].title));
        EXPECT_DOUBLE_EQ(all[i].span().start, rows[i].from);
        EXPECT_DOUBLE_EQ(all[i].span().end, rows[i].to);
        EXPECT_DOUBLE_EQ(all[i].expected(), rows[i].expected);
        EXPECT_EQ(BuildStage::fromRawValue(rows[i].raw), std::optional<BuildStage>(all[i]));
    }
}

TEST(BuildStage, OnlyZeroToThreeAreStages)
{
    for (qint64 raw : { qint64(-1), qint64(4), int64Max, int64Min }) {
        EXPECT_FALSE(BuildStage::fromRawValue(raw).has_value()) << raw;
    }
}

// ---- Progress arithmetic ------------------------------------------------------------------

struct FractionCase
{
    const char* name;
    BuildStage::Value stage;
    qint64 step;
    std::optional<double> stepAt;
    double at; // seconds after the stage began
    double expected;
};

class BuildJobFraction : public ::testing::TestWithParam<FractionCase>
{
};

TEST_P(BuildJobFraction, FollowsTheSlot)
{
    const FractionCase& c = GetParam();
    EXPECT_NEAR(
        jobAt(c.stage, c.step, c.stepAt).fraction(start.addMSecs(static_cast<qint64>(c.at * 1000))), c.expected, 1e-9);
}

namespace {
const double w = 0.5 / 6; // one install sub-slot
const double oneTau = 0.95 * (1 - std::exp(-1.0));
} // namespace

INSTANTIATE_TEST_SUITE_P(Records, BuildJobFraction,
    ::testing::Values(FractionCase { "CreateAtStart", BuildStage::create, 0, {}, 0, 0.0 },
        FractionCase { "CreateOneHourIn", BuildStage::create, 0, {}, 3600, 0.0475 },
        FractionCase { "CreateBeforeItBegan", BuildStage::create, 0, {}, -30, 0.0 },
        FractionCase { "StartUpAtStart", BuildStage::startUp, 0, {}, 0, 0.05 },
        FractionCase { "StartUpOneTau", BuildStage::startUp, 0, {}, 60, 0.05 + 0.35 * oneTau },
        FractionCase { "InstallStep0", BuildStage::install, 0, {}, 0, 0.40 },
        FractionCase { "InstallStep1BeginsAtStageStart", BuildStage::install, 1, 50.0, 50,
            0.40 + w * 0.95 * (1 - std::exp(-2.5)) },
        FractionCase { "InstallStep3BeginsAtStepTime", BuildStage::install, 3, 100.0, 100, 0.40 + 2 * w },
        FractionCase { "InstallStep3OneTauAfterStep", BuildStage::install, 3, 100.0, 120, 0.40 + 2 * w + w* oneTau },
        FractionCase { "InstallStep3BeforeStepTime", BuildStage::install, 3, 100.0, 50, 0.40 + 2 * w },
        FractionCase { "InstallStep3WithoutStepTime", BuildStage::install, 3, {}, 20, 0.40 + 2 * w + w* oneTau },
        FractionCase { "InstallStep6", BuildStage::install, 6, 10.0, 10, 0.40 + 5 * w },
        FractionCase { "InstallStep7UsesLastSlot", BuildStage::install, 7, 10.0, 10, 0.40 + 5 * w },
        FractionCase { "InstallStepInt64Max", BuildStage::install, int64Max, 10.0, 10, 0.40 + 5 * w },
        FractionCase { "InstallStepInt64Min", BuildStage::install, int64Min, 10.0, 0, 0.40 },
        FractionCase { "InstallStepNegative", BuildStage::install, -3, {}, 0, 0.40 },
        FractionCase { "TestOneHourIn", BuildStage::test, 0, {}, 3600, 0.995 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildJob, InstallSubSlotOfStepThree)
{
    // The slot of step 3 runs from 0.5667 to 0.65.
    const BuildJob job = jobAt(BuildStage::install, 3, 0.0);
    EXPECT_NEAR(job.fraction(start), 0.5667, 1e-4);
    EXPECT_LT(job.fraction(start.addDays(1)), 0.65);
    EXPECT_NEAR(job.fraction(start.addDays(1)), 0.5667 + (0.65 - 0.5667) * 0.95, 1e-4);
}

struct RemainingCase
{
    const char* name;
    BuildStage::Value stage;
    qint64 step;
    std::optional<double> stepAt;
    double at;
    double expected;
    const char* text;
};

class BuildJobRemaining : public ::testing::TestWithParam<RemainingCase>
{
};

// Adds this slot, the steps left and the later stages.
TEST_P(BuildJobRemaining, AddsStepsAndStages)
{
    const RemainingCase& c = GetParam();
    const double remaining
        = jobAt(c.stage, c.step, c.stepAt).remaining(start.addMSecs(static_cast<qint64>(c.at * 1000)));
    EXPECT_NEAR(remaining, c.expected, 1e-9);
    EXPECT_EQ(BuildProgress::remainingText(remaining), QString::fromUtf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(Records, BuildJobRemaining,
    ::testing::Values(RemainingCase { "CreateAtStart", BuildStage::create, 0, {}, 0, 195, "About 4 minutes left" },
        RemainingCase { "StartUpBeforeItBegan", BuildStage::startUp, 0, {}, -10, 200, "About 4 minutes left" },
        RemainingCase { "StartUpLate", BuildStage::startUp, 0, {}, 600, 135, "About 3 minutes left" },
        RemainingCase { "InstallStep1AtStart", BuildStage::install, 1, {}, 0, 130, "About 3 minutes left" },
        RemainingCase { "InstallStep0CountsAsStep1", BuildStage::install, 0, {}, 0, 130, "About 3 minutes left" },
        RemainingCase { "InstallStep3TenSecondsIn", BuildStage::install, 3, 100.0, 110, 80, "About 2 minutes left" },
        RemainingCase { "InstallStep6", BuildStage::install, 6, 0.0, 0, 30, "Less than a minute left" },
        RemainingCase {
            "InstallStep7GivesNegativeExtra", BuildStage::install, 7, 0.0, 0, 10, "Less than a minute left" },
        RemainingCase { "InstallStepInt64Min", BuildStage::install, int64Min, 0.0, 0, 130, "About 3 minutes left" },
        RemainingCase { "TestThirtySecondsIn", BuildStage::test, 0, {}, 30, 5, "Less than a minute left" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildJob, RemainingHoldsForTheLargestRemoteStep)
{
    // A hostile server may report any 64-bit step: the estimate stays a finite number, far
    // below zero, with no integer overflow on the way.
    const double remaining = jobAt(BuildStage::install, int64Max, 0.0).remaining(start);
    EXPECT_TRUE(std::isfinite(remaining));
    EXPECT_NEAR(remaining, (6.0 - static_cast<double>(int64Max)) * 20 + 20 + 10, 1e6);
    EXPECT_EQ(BuildProgress::remainingText(remaining), QStringLiteral("Less than a minute left"));
}

struct StepTextCase
{
    const char* name;
    BuildStage::Value stage;
    std::optional<QString> label;
    std::optional<QString> note;
    QString expected;
};

class BuildJobStepText : public ::testing::TestWithParam<StepTextCase>
{
};

TEST_P(BuildJobStepText, NoteThenLabelThenTitle)
{
    const StepTextCase& c = GetParam();
    BuildJob job = jobAt(c.stage, 2, 0.0);
    job.installLabel = c.label;
    job.note = c.note;
    EXPECT_EQ(job.stepText(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Records, BuildJobStepText,
    ::testing::Values(
        StepTextCase { "NoteAsIs", BuildStage::install, QStringLiteral("Setting up"),
            QStringLiteral("Tokyo is full, trying Osaka"), QStringLiteral("Tokyo is full, trying Osaka") },
        StepTextCase { "InstallLabel", BuildStage::install, QStringLiteral("Setting up the firewall"), {},
            QStringLiteral("Setting up the firewall\u2026") },
        StepTextCase { "InstallWithoutLabel", BuildStage::install, {}, {}, QStringLiteral("Installing\u2026") },
        StepTextCase { "LabelOutsideInstallIsIgnored", BuildStage::startUp, QStringLiteral("stale"), {},
            QStringLiteral("Starting it up\u2026") },
        StepTextCase { "Create", BuildStage::create, {}, {}, QStringLiteral("Creating your server\u2026") },
        StepTextCase { "Test", BuildStage::test, {}, {}, QStringLiteral("Testing the connection\u2026") }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildProgress, RemainingTextRoundsMinutesUp)
{
    const std::pair<double, const char*> rows[] = {
        { -5, "Less than a minute left" },
        { 0, "Less than a minute left" },
        { 59.9, "Less than a minute left" },
        { 60, "About a minute left" },
        { 61, "About 2 minutes left" },
        { 120, "About 2 minutes left" },
        { 121, "About 3 minutes left" },
        { 195, "About 4 minutes left" },
        { 6000, "About 100 minutes left" },
        { 1e13, "About 166666666667 minutes left" },
    };
    for (const auto& [seconds, text] : rows) {
        EXPECT_EQ(BuildProgress::remainingText(seconds), QString::fromUtf8(text)) << seconds;
    }
}

// ---- BuildJob JSON ------------------------------------------------------------------------

TEST(BuildJob, MemberwiseDefaults)
{
    const BuildJob job { .region = tokyo(), .stageStarted = start };
    EXPECT_EQ(job.stage, BuildStage::create);
    EXPECT_EQ(job.installStep, 0);
    EXPECT_FALSE(job.instanceID || job.ip || job.installLabel || job.installStepAt || job.replacing || job.note);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(job.token)
                    .hasMatch())
        << job.token.toStdString();
    EXPECT_NE(job.token, (BuildJob { .region = tokyo(), .stageStarted = start }).token);
    EXPECT_EQ(BuildJob::installSteps, 6);
    EXPECT_EQ(BuildJob::secondsPerStep, 20);
}

TEST(BuildJob, EveryFieldSurvivesTheRoundTrip)
{
    const BuildJob job {
        .region = tokyo(),
        .stage = BuildStage::install,
        .stageStarted = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC),
        .instanceID = QStringLiteral("cb676a46-66fd-4dfb-b839-443f2e6c0b60"),
        .ip = QStringLiteral("203.0.113.7"),
        .installStep = 4,
        .installLabel = QStringLiteral("Fetching packages"),
        .installStepAt = QDateTime::fromMSecsSinceEpoch(1'700'000'100'500, Qt::UTC),
        .replacing = QStringLiteral("old-instance"),
        .note = QStringLiteral("a note"),
        .token = QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427"),
    };
    const QByteArray text = QJsonDocument(job.toJson()).toJson();
    const auto decoded = BuildJob::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->job, job);
    EXPECT_FALSE(decoded->tokenWasMissing);
    EXPECT_DOUBLE_EQ(job.toJson().value(QLatin1String("stageStarted")).toDouble(), 1'700'000'000.25);
}

TEST(BuildJob, AbsentOptionalsAreLeftOut)
{
    const BuildJob job { .region = tokyo(), .stageStarted = start };
    EXPECT_EQ(job.toJson().keys(),
        (QStringList { QStringLiteral("installStep"), QStringLiteral("region"), QStringLiteral("stage"),
            QStringLiteral("stageStarted"), QStringLiteral("token") }));
}

TEST(BuildJob, ExtremeStepsSurviveTheRoundTrip)
{
    for (qint64 step : { int64Max, int64Min }) {
        BuildJob job = jobAt(BuildStage::install, step);
        const QByteArray text = QJsonDocument(job.toJson()).toJson();
        const auto decoded = BuildJob::fromJson(QJsonDocument::fromJson(text).object());
        ASSERT_TRUE(decoded) << text.toStdString();
        EXPECT_EQ(decoded->job.installStep, step);
    }
}

TEST(BuildJob, MissingTokenIsMadeFreshAndReported)
{
    const QJsonObject object = parseObject(
        R"({"region":{"id":"nrt","city":"Tokyo","testHost":"h"},"stage":0,"stageStarted":1700000000,"installStep":0})");
    const auto first = BuildJob::fromJson(object);
    const auto second = BuildJob::fromJson(object);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->tokenWasMissing);
    EXPECT_EQ(first->job.token.size(), 36);
    EXPECT_EQ(first->job.token, first->job.token.toLower());
    EXPECT_NE(first->job.token, second->job.token);

    QJsonObject withToken = object;
    withToken.insert(QLatin1String("token"), QStringLiteral("Kept-As-Written"));
    const auto third = BuildJob::fromJson(withToken);
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->tokenWasMissing);
    EXPECT_EQ(third->job.token, QStringLiteral("Kept-As-Written"));
}

struct DecodeCase
{
    const char* name;
    const char* json;
    bool decodes;
};

class BuildJobDecoding : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(BuildJobDecoding, IsStrict)
{
    const DecodeCase& c = GetParam();
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(c.json));
    ASSERT_FALSE(document.isNull()) << c.json;
    const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    EXPECT_EQ(BuildJob::fromJson(value).has_value(), c.decodes) << c.json;
}

#define REGION R"("region":{"id":"nrt","city":"Tokyo","testHost":"h"})"
#define BASE REGION R"(,"stage":2,"stageStarted":1700000000.5,"installStep":3)"

INSTANTIATE_TEST_SUITE_P(Records, BuildJobDecoding,
    ::testing::Values(DecodeCase { "Minimal", "{" BASE "}", true },
        DecodeCase { "AllOptionals",
            "{" BASE R"(,"instanceID":"i","ip":"1.2.3.4","installLabel":"l","installStepAt":1700000001,)"
            R"("replacing":"r","note":"n","token":"t"})",
            true },
        DecodeCase { "NullOptionalsReadAsAbsent", "{" BASE R"(,"ip":null,"note":null,"installStepAt":null})", true },
        DecodeCase { "UnknownMembersIgnored", "{" BASE R"(,"future":{"x":1}})", true },
        DecodeCase { "Stage3", "{" REGION R"(,"stage":3,"stageStarted":1,"installStep":0})", true },
        DecodeCase { "Stage4", "{" REGION R"(,"stage":4,"stageStarted":1,"installStep":0})", false },
        DecodeCase { "StageNegative", "{" REGION R"(,"stage":-1,"stageStarted":1,"installStep":0})", false },
        DecodeCase { "StageAsText", "{" REGION R"(,"stage":"1","stageStarted":1,"installStep":0})", false },
        DecodeCase { "StageFraction", "{" REGION R"(,"stage":1.5,"stageStarted":1,"installStep":0})", false },
        DecodeCase { "NoStage", "{" REGION R"(,"stageStarted":1,"installStep":0})", false },
        DecodeCase { "NoInstallStep", "{" REGION R"(,"stage":2,"stageStarted":1})", false },
        DecodeCase { "InstallStepFraction", "{" REGION R"(,"stage":2,"stageStarted":1,"installStep":2.5})", false },
        DecodeCase { "InstallStepBeyond64Bits",
            "{" REGION R"(,"stage":2,"stageStarted":1,"installStep":9223372036854775808})", false },
        DecodeCase { "InstallStepNull", "{" REGION R"(,"stage":2,"stageStarted":1,"installStep":null})", false },
        DecodeCase { "NoStageStarted", "{" REGION R"(,"stage":2,"installStep":0})", false },
        DecodeCase {
            "StageStartedAsText", "{" REGION R"(,"stage":2,"stageStarted":"2023-11-14","installStep":0})", false },
        DecodeCase { "NoRegion", R"({"stage":2,"stageStarted":1,"installStep":0})", false },
        DecodeCase { "RegionWithoutTestHost",
            R"({"region":{"id":"nrt","city":"Tokyo"},"stage":2,"stageStarted":1,"installStep":0})", false },
        DecodeCase { "RegionAsText", R"({"region":"nrt","stage":2,"stageStarted":1,"installStep":0})", false },
        DecodeCase { "InstanceIDAsNumber", "{" BASE R"(,"instanceID":42})", false },
        DecodeCase { "InstallStepAtAsText", "{" BASE R"(,"installStepAt":"now"})", false },
        DecodeCase { "TokenAsNumber", "{" BASE R"(,"token":7})", false }, DecodeCase { "NotAnObject", "[1,2]", false }),
    [](const auto& info) { return std::string(info.param.name); });

#undef BASE
#undef REGION

// ---- ManagedServer ------------------------------------------------------------------------

TEST(ManagedServer, DefaultsAndSnakeCaseKeys)
{
    const ManagedServer server { .instanceID = QStringLiteral("abc"), .region = QStringLiteral("nrt") };
    EXPECT_EQ(server.provider, QStringLiteral("vultr"));
    EXPECT_FALSE(server.kept());
    EXPECT_EQ(server.toJson(), parseObject(R"({"provider":"vultr","instance_id":"abc","region":"nrt"})"));

    const ManagedServer full { .provider = QStringLiteral("vultr"),
        .instanceID = QStringLiteral("abc"),
        .region = QStringLiteral("sgp"),
        .address = QStringLiteral("198.51.100.4"),
        .keep = true };
    EXPECT_EQ(full.toJson(),
        parseObject(R"({"provider":"vultr","instance_id":"abc","region":"sgp",)"
                    R"("address":"198.51.100.4","keep":true})"));
    EXPECT_EQ(ManagedServer::fromJson(full.toJson()), full);
}

TEST(ManagedServer, Decoding)
{
    struct Row
    {
        const char* json;
        std::optional<bool> kept; // none: does not decode
    };
    const Row rows[] = {
        { R"({"provider":"vultr","instance_id":"a","region":"nrt"})", false },
        { R"({"provider":"vultr","instance_id":"a","region":"nrt","keep":false})", false },
        { R"({"provider":"vultr","instance_id":"a","region":"nrt","keep":true})", true },
        { R"({"provider":"vultr","instance_id":"a","region":"nrt","keep":null,"other":1})", false },
        { R"({"provider":"vultr","instance_id":"a","region":"nrt","keep":"true"})", std::nullopt },
        { R"({"provider":"vultr","instance_id":"a","region":"nrt","keep":1})", std::nullopt },
        { R"({"provider":"vultr","instance_id":"a","region":"nrt","address":7})", std::nullopt },
        { R"({"provider":"vultr","instanceID":"a","region":"nrt"})", std::nullopt },
        { R"({"instance_id":"a","region":"nrt"})", std::nullopt },
        { R"({"provider":"vultr","instance_id":"a"})", std::nullopt },
    };
    for (const Row& row : rows) {
        const auto server = ManagedServer::fromJson(parseObject(row.json));
        EXPECT_EQ(server.has_value(), row.kept.has_value()) << row.json;
        if (server && row.kept) {
            EXPECT_EQ(server->kept(), *row.kept) << row.json;
        }
    }
    EXPECT_FALSE(ManagedServer::fromJson(QJsonValue(QJsonArray())).has_value());
}

// ---- BootScript ---------------------------------------------------------------------------

TEST(BootScript, HeaderThenInstallerWithoutItsInterpreterLine)
{
    const QString header = QStringLiteral("#!/bin/bash\nexport SERVER_NAME='skerrow-1'\n"
                                          "exec >>/var/log/skerrow-install.log 2>&1\n");
    const std::pair<const char*, const char*> rows[] = {
        { "", "" },
        { "#!/bin/sh\necho hi\n", "echo hi\n" },
        { "#!/usr/bin/env bash\n#!second stays\n", "#!second stays\n" },
        { "#!/bin/sh", "" },
        { "# a comment\necho hi\n", "# a comment\necho hi\n" },
        { "echo no newline", "echo no newline" },
        { " #!/bin/sh\n", " #!/bin/sh\n" },
    };
    for (const auto& [installer, rest] : rows) {
        EXPECT_EQ(BootScript::make(QStringLiteral("skerrow-1"), QString::fromUtf8(installer)),
            header + QString::fromUtf8(rest))
            << installer;
    }
}

TEST(BootScript, QuotesTheServerName)
{
    const std::pair<const char*, const char*> rows[] = {
        { "O'Hara", "export SERVER_NAME='O'\\''Hara'\n" },
        { "''", "export SERVER_NAME=''\\'''\\'''\n" },
        { "$(reboot) `id` \"x\"", "export SERVER_NAME='$(reboot) `id` \"x\"'\n" },
    };
    for (const auto& [name, line] : rows) {
        const QString script = BootScript::make(QString::fromUtf8(name), QString());
        EXPECT_EQ(script.split(QLatin1Char('\n')).value(1) + QLatin1Char('\n'), QString::fromUtf8(line)) << name;
    }
}
