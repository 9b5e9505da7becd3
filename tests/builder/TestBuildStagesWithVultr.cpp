// A saved build carried through create, start-up and install by the builder itself, with the
// real provider client against the stand-in provider on loopback, an SSH runner that answers as
// the server installer would, and a manual clock; also after the builder is made anew from the
// saved job, as at the next launch.
#include "builder/ServerBuilder.h"
#include "fakes/FakeBuildHost.h"
#include "fakes/FakeSecretStore.h"
#include "fakes/FakeVultr.h"
#include "fakes/ManualClock.h"
#include "fakes/RunOnClock.h"
#include "fakes/ScriptedSSH.h"
#include "platform/BuildInfo.h"
#include "platform/Resources.h"
#include "provider/FunnelStep.h"
#include "provider/URLSessionTransport.h"
#include "provider/Vultr.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Kind = SetupScreen::Kind;

namespace {

const QString userKey = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
const QString address = QStringLiteral("198.51.100.23");
const QString readCommand = QStringLiteral("cat /etc/tunnel/progress 2>/dev/null || true");

Region region(const char* id)
{
    return *Region::named(QLatin1String(id), BuildInfo::bundled());
}

} // namespace

class BuildStagesWithVultrTest : public ::testing::Test
{
protected:
    BuildStagesWithVultrTest()
    {
        secret->secret = userKey;
        fake.setAcceptedKey(userKey);
        fake.plans = { FakeVultr::plan(QStringLiteral("vc2-1c-1gb"), 1024, 5,
            { QStringLiteral("nrt"), QStringLiteral("itm"), QStringLiteral("icn"), QStringLiteral("sgp") }) };
        fake.osImages = { QJsonObject {
            { QStringLiteral("id"), 2284 }, { QStringLiteral("name"), QStringLiteral("Ubuntu 24.04 LTS x64") } } };
        for (const char* id : { "nrt", "itm", "icn", "sgp" }) {
            fake.availability.insert(QLatin1String(id), { QStringLiteral("vc2-1c-1gb") });
        }
        // A new server is running with its address 30 s after it was made.
        QObject::connect(&fake, &FakeVultr::requestReceived, &fake, [this](const FakeVultr::Request& request) {
            if (request.method == "POST" && request.route == QLatin1String("instances")) {
                createdAt = clock.now();
            }
            if (request.method == "GET" && request.route.startsWith(QLatin1String("instances/")) && createdAt
                && createdAt->secsTo(clock.now()) >= 30) {
                fake.updateInstance(request.route.mid(10),
                    { { QStringLiteral("status"), QStringLiteral("active") },
                        { QStringLiteral("server_status"), QStringLiteral("ok") },
                        { QStringLiteral("main_ip"), address } });
            }
        });
        // The installer: SSH answers from 60 s after the server was made, then one step every
        // 20 s, then "done".
        ssh->answer = [this](const QString& command, const QString&) {
            if (command != readCommand || !createdAt) {
                return SSHResult::failed(QStringLiteral("unexpected"));
            }
            const qint64 since = createdAt->secsTo(clock.now());
            if (since < 60) {
                return SSHResult::unreachable();
            }
            const qint64 step = (since - 60) / 20;
            if (step == 0) {
                return SSHResult::output(QString());
            }
            if (step <= 6) {
                return SSHResult::output(QStringLiteral("%1/6 Step %1\n").arg(step));
            }
            return SSHResult::output(QStringLiteral("done\n"));
        };
    }

    std::unique_ptr<ServerBuilder> make(QString installScript = QStringLiteral("#!/bin/bash\ntrue\n"),
        ServerRelease release = ServerRelease::of(BuildInfo::bundled()))
    {
        auto made = std::make_unique<ServerBuilder>(
            BuildFiles(dir.path()), secret,
            [this](
                const QString& key) { return std::make_shared<Vultr>(key, fake.base(), transport, clock, 1000ms, 5s); },
            ssh, BuildTiming(), [](Region, CancelToken) -> QCoro::Task<std::optional<double>> { co_return 50.0; },
            [](QString, CancelToken) -> QCoro::Task<bool> { co_return true; }, std::move(installScript),
            std::move(release), QStringLiteral("Studio"), Region::all(BuildInfo::bundled()),
            [this](FunnelStep step) { milestones.append(step.rawValue()); }, clock);
        made->setHost(&host);
        return made;
    }

    // A build confirmed for `where`, saved as the set-up page leaves it, before anything ran.
    BuildJob saveNewJob(const Region& where)
    {
        BuildJob job;
        job.region = where;
        job.stageStarted = clock.now();
        BuildFiles(dir.path()).saveJob(job);
        return job;
    }

    std::optional<BuildJob> savedJob() const
    {
        const auto loaded = BuildFiles(dir.path()).loadJob();
        return loaded ? std::optional<BuildJob>(loaded->job) : std::nullopt;
    }

    int creates() const { return static_cast<int>(fake.requests("POST", QStringLiteral("instances")).size()); }

    FakeVultr fake;
    ManualClock clock;
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>();
    QTemporaryDir dir;
    std::shared_ptr<FakeSecretStore> secret = std::make_shared<FakeSecretStore>();
    std::shared_ptr<ScriptedSSH> ssh = std::make_shared<ScriptedSSH>(clock);
    FakeBuildHost host;
    std::optional<QDateTime> createdAt;
    QStringList milestones;
};

TEST_F(BuildStagesWithVultrTest, SavedBuildRunsThroughCreateStartUpAndInstall)
{
    const BuildJob confirmed = saveNewJob(region("itm"));
    auto builder = make();
    QList<BuildJob> published;
    QObject::connect(builder.get(), &ServerBuilder::jobChanged, builder.get(), [&] {
        if (builder->job()) {
            published.append(*builder->job());
        }
    });

    builder->resume();
    EXPECT_EQ(builder->screen(), SetupScreen::building());
    ASSERT_TRUE(advanceUntil(clock, [&] { return builder->job() && builder->job()->stage == BuildStage::test; }));

    const BuildJob job = *builder->job();
    EXPECT_EQ(job.token, confirmed.token);
    EXPECT_EQ(job.region, region("itm"));
    EXPECT_EQ(job.ip, address);
    EXPECT_EQ(job.installStep, 6);
    EXPECT_EQ(job.installLabel, QStringLiteral("Step 6"));
    EXPECT_EQ(savedJob(), job);
    EXPECT_EQ(creates(), 1);
    const QJsonObject made = fake.instances.first().toObject();
    EXPECT_EQ(job.instanceID, made.value(QStringLiteral("id")).toString());
    EXPECT_EQ(
        made.value(QStringLiteral("tags")).toArray(), QJsonArray { QStringLiteral("skerrow-") + confirmed.token });
    EXPECT_EQ(ssh->forgotten, QStringList { address });
    // Every stage, and every step, was published as it came.
    QList<BuildStage::Value> stages;
    QList<qint64> steps;
    for (const BuildJob& each : published) {
        if (stages.isEmpty() || stages.last() != each.stage.value()) {
            stages.append(each.stage.value());
        }
        if (steps.isEmpty() || steps.last() != each.installStep) {
            steps.append(each.installStep);
        }
    }
    EXPECT_EQ(stages, (QList { BuildStage::create, BuildStage::startUp, BuildStage::install, BuildStage::test }));
    EXPECT_EQ(steps, (QList<qint64> { 0, 1, 2, 3, 4, 5, 6 }));
    // The stages reach no milestone of their own. This server serves no profile, so the test
    // stage that follows stops with its problem, keeping the job.
    ManualClock::settle();
    EXPECT_EQ(milestones, QStringList { QStringLiteral("build_failed") });
    EXPECT_EQ(builder->screen(), SetupScreen::problem(BuildProblem::settingsUnreadable()));
    EXPECT_EQ(savedJob(), job);
}

// The installer a new server gets is the bundled one with the bundled release filled in; a
// release the installer would refuse buys nothing at all.
struct ReleaseRow
{
    const char* name;
    bool dropVersion = false;
    bool dropDigest = false;
};

class BundledInstallerTest : public BuildStagesWithVultrTest, public ::testing::WithParamInterface<ReleaseRow>
{
};

TEST_P(BundledInstallerTest, IsHandedToAServerOnlyWhenItCanInstall)
{
    const ReleaseRow& row = GetParam();
    const QString script = QString::fromUtf8(TestFiles::read(Resources::path(QStringLiteral("install.sh"))));
    ASSERT_FALSE(script.isEmpty());
    ServerRelease release = ServerRelease::of(BuildInfo::bundled());
    ASSERT_TRUE(release.isComplete()) << "this build names no checked sing-box release for its servers";
    if (row.dropVersion) {
        release.singBoxVersion.clear();
    }
    if (row.dropDigest) {
        release.singBoxSHA256.clear();
    }
    saveNewJob(region("nrt"));
    auto builder = make(script, release);

    builder->resume();
    if (release.isComplete()) {
        ASSERT_TRUE(advanceUntil(clock, [&] { return creates() == 1; }));
        const QByteArray userData = QByteArray::fromBase64(
            QJsonDocument::fromJson(fake.requests("POST", QStringLiteral("instances")).first().body)
                .object()
                .value(QStringLiteral("user_data"))
                .toString()
                .toLatin1());
        EXPECT_TRUE(userData.contains("\nsingbox_version=" + release.singBoxVersion.toUtf8() + "\n"));
        EXPECT_TRUE(userData.contains("\nsingbox_sha256=" + release.singBoxSHA256.toUtf8() + "\n"));
        return;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return builder->screen() && builder->screen()->is(Kind::problem); }, 15000));
    EXPECT_EQ(builder->screen(), SetupScreen::problem(BuildProblem::installerMissing()));
    EXPECT_EQ(BuildProblem::installerMissing().actions, QList { BuildProblem::Action::cancel });
    EXPECT_EQ(BuildProblem::installerMissing().retry, BuildProblem::Retry::resume);
    // No key uploaded, no server made or even looked for.
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_TRUE(fake.instances.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BuildStagesWithVultr, BundledInstallerTest,
    ::testing::Values(ReleaseRow { .name = "Complete" }, ReleaseRow { .name = "WithoutVersion", .dropVersion = true },
        ReleaseRow { .name = "WithoutDigest", .dropDigest = true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildStagesWithVultrTest, BuilderMadeAnewGoesOnAtTheSavedStage)
{
    saveNewJob(region("nrt"));
    auto first = make();
    first->resume();
    ASSERT_TRUE(advanceUntil(clock, [&] { return first->job() && first->job()->installStep >= 3; }));
    // The application ends in the middle of the install.
    first.reset();
    const BuildJob saved = *savedJob();
    EXPECT_EQ(saved.stage, BuildStage::install);

    auto second = make();
    second->resume();
    ASSERT_TRUE(advanceUntil(clock, [&] { return second->job() && second->job()->stage == BuildStage::test; }));

    EXPECT_EQ(creates(), 1);
    EXPECT_EQ(second->job()->instanceID, saved.instanceID);
    EXPECT_EQ(second->job()->token, saved.token);
    EXPECT_EQ(savedJob(), second->job());
}

TEST_F(BuildStagesWithVultrTest, ServerMadeAsTheApplicationClosedIsDeletedAtTheNextLaunch)
{
    saveNewJob(region("nrt"));
    auto builder = make();
    // The application ends while the create request is with the provider, which makes the
    // server all the same.
    QObject::connect(&fake, &FakeVultr::requestReceived, &fake, [&](const FakeVultr::Request& request) {
        if (request.method == "POST" && request.route == QLatin1String("instances")) {
            QTimer::singleShot(0, &fake, [&] { builder.reset(); });
        }
    });
    builder->resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !BuildFiles(dir.path()).pendingDeletes().isEmpty(); }, 15000));
    ASSERT_EQ(fake.instances.size(), 1);
    const QString made = fake.instances.first().toObject().value(QStringLiteral("id")).toString();
    EXPECT_EQ(BuildFiles(dir.path()).pendingDeletes(), QStringList { made });
    EXPECT_EQ(savedJob()->stage, BuildStage::create);
}

TEST_F(BuildStagesWithVultrTest, ServerGoneAtTheProviderStartsOverWithItsLocation)
{
    BuildJob job = saveNewJob(region("icn"));
    job.stage = BuildStage::startUp;
    job.instanceID = QStringLiteral("deleted-meanwhile");
    BuildFiles(dir.path()).saveJob(job);
    auto builder = make();

    builder->resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return builder->screen() && builder->screen()->is(Kind::confirm); }, 15000));

    EXPECT_EQ(builder->screen(), SetupScreen::confirm(region("icn")));
    EXPECT_EQ(builder->job(), std::nullopt);
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("build.json"))));
    EXPECT_FALSE(milestones.contains(FunnelStep(FunnelStep::buildFailed).rawValue()));
}

TEST_F(BuildStagesWithVultrTest, InstallerFailureShowsItsProblemAndKeepsTheJob)
{
    BuildJob job = saveNewJob(region("sgp"));
    job.stage = BuildStage::install;
    job.instanceID = QStringLiteral("inst-1");
    job.ip = address;
    BuildFiles(dir.path()).saveJob(job);
    ssh->answer
        = [](const QString&, const QString&) { return SSHResult::output(QStringLiteral("failed: disk full\n")); };
    auto builder = make();

    builder->resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return builder->screen() && builder->screen()->is(Kind::problem); }, 15000));

    EXPECT_EQ(builder->screen(), SetupScreen::problem(BuildProblem::setupFailed(QStringLiteral("disk full"))));
    EXPECT_EQ(milestones, QStringList { FunnelStep(FunnelStep::buildFailed).rawValue() });
    EXPECT_EQ(savedJob(), job);
}

TEST_F(BuildStagesWithVultrTest, DetailsLeaveTheServersSecretsOut)
{
    BuildJob job = saveNewJob(region("sgp"));
    job.stage = BuildStage::install;
    job.ip = address;
    BuildFiles(dir.path()).saveJob(job);
    ssh->answer = [](const QString& command, const QString&) {
        if (command != QLatin1String("tail -n 50 /var/log/skerrow-install.log")) {
            return SSHResult::unreachable();
        }
        return SSHResult::output(QStringLiteral("install: step 4/6: Making keys\nprivate_key: abc\n"
                                                "-----BEGIN PRIVATE KEY-----\nMIGHAgEA\n-----END PRIVATE KEY-----\n"
                                                "install: failed: sing-box didn't start\n"));
    };
    auto builder = make();
    builder->resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return builder->job().has_value(); }, 5000));

    const QString text = runTask([&] { return builder->details(); });

    EXPECT_EQ(text,
        QStringLiteral("Skerrow server setup\nLocation: Singapore\nStage: Installing\n"
                       "install: step 4/6: Making keys\ninstall: failed: sing-box didn't start"));
}
