// The create stage against the fake provider on loopback, through the real provider client.
#include "builder/BootScript.h"
#include "builder/BuildProblem.h"
#include "builder/CreateStage.h"
#include "builder/Stop.h"
#include "fakes/FakeVultr.h"
#include "fakes/ManualClock.h"
#include "fakes/RunOnClock.h"
#include "fakes/ScriptedSSH.h"
#include "platform/Cancelled.h"
#include "provider/URLSessionTransport.h"
#include "provider/Vultr.h"
#include "provider/VultrError.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Reply = FakeVultr::Reply;

namespace {

const Region tokyo { QStringLiteral("nrt"), QStringLiteral("Tokyo"), QStringLiteral("nrt.example.test") };
const Region osaka { QStringLiteral("itm"), QStringLiteral("Osaka"), QStringLiteral("itm.example.test") };
const Region seoul { QStringLiteral("icn"), QStringLiteral("Seoul"), QStringLiteral("icn.example.test") };
const Region singapore { QStringLiteral("sgp"), QStringLiteral("Singapore"), QStringLiteral("sgp.example.test") };

// Its text reaches the server inside user_data, wrapped by BootScript::make and base64-encoded.
const QString installer = QStringLiteral("#!/usr/bin/env bash\necho installing\n");

// The plan id ends in the location id, so a create body shows which location's plan was used, for
// example "vc2-1c-1gb-nrt" for tokyo. Each plan costs 5.0 and is listed only in its own location.
VultrPlan planIn(const Region& region)
{
    return VultrPlan { QStringLiteral("vc2-1c-1gb-") + region.id, 1024, 5.0, { region.id } };
}

// A pending instance carrying one tag, used to seed the fake as if an earlier run or another build
// had made it.
QJsonObject taggedInstance(const QString& id, const QString& tag)
{
    return { { QStringLiteral("id"), id }, { QStringLiteral("status"), QStringLiteral("pending") },
        { QStringLiteral("server_status"), QStringLiteral("none") },
        { QStringLiteral("main_ip"), QStringLiteral("0.0.0.0") }, { QStringLiteral("tags"), QJsonArray { tag } } };
}

} // namespace

class CreateStageTest : public ::testing::Test
{
protected:
    CreateStageTest()
    {
        job.region = tokyo;
        job.stageStarted = clock.now();
        inputs.installScript = installer;
        inputs.deviceName = QStringLiteral("Studio");
        inputs.offer.osID = 2284;
        inputs.offer.ranked = { osaka, tokyo, seoul };
        for (const Region& region : { tokyo, osaka, seoul }) {
            inputs.offer.plans.insert(region.id, planIn(region));
        }
        // Counts each call and returns preparedOffer. The counter rises when prepare is called,
        // because this lambda is not itself a coroutine.
        inputs.prepare = [this](std::shared_ptr<VultrAPI>, CancelToken) -> QCoro::Task<CreateStage::Offer> {
            ++prepared;
            return prepareWith(preparedOffer);
        };
        inputs.discard = [this](const QString& id) { discarded.append(id); };
    }

    // Wraps a ready value in a task so prepare can return it.
    static QCoro::Task<CreateStage::Offer> prepareWith(CreateStage::Offer offer) { co_return offer; }

    // Each save the stage makes is appended to saved, so tests can check how many saves happened
    // and their content.
    BuildRun buildRun()
    {
        return BuildRun { vultr, ssh, &clock, BuildTiming::live(), clock.now(), token,
            [this](const BuildJob& saved) { this->saved.append(saved); } };
    }

    BuildJob create()
    {
        const BuildRun run = buildRun();
        // Runs the stage to its end under the manual clock. It returns the stage's job, and an
        // exception from the stage reaches the caller.
        return runOnClock(clock, [this, run] { return CreateStage::run(job, run, inputs); });
    }

    // The problem the stage stopped with; none when it ended otherwise.
    std::optional<BuildProblem> stopOf()
    {
        // Only Stop is caught here. Other errors, such as VultrError or Cancelled, still reach the
        // test.
        try {
            create();
        } catch (const Stop& stop) {
            return stop.problem();
        }
        return std::nullopt;
    }

    QStringList routes() const
    {
        QStringList found;
        for (const FakeVultr::Request& request : fake.requests()) {
            found << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.route;
        }
        return found;
    }

    // The tag the stage searches for and sets on the server, derived from the job's token.
    QString tag() const { return QStringLiteral("skerrow-") + job.token; }

    FakeVultr fake;
    ManualClock clock;
    std::shared_ptr<Vultr> vultr = std::make_shared<Vultr>(
        FakeVultr::apiKey, fake.base(), std::make_shared<URLSessionTransport>(), clock, 1000ms, 5s);
    std::shared_ptr<ScriptedSSH> ssh = std::make_shared<ScriptedSSH>(clock);
    CancelToken token;
    BuildJob job;
    CreateStage::Inputs inputs;
    CreateStage::Offer preparedOffer;
    int prepared = 0;
    QList<BuildJob> saved;
    QStringList discarded;
};

TEST_F(CreateStageTest, MakesTheKeyAndTheTaggedServerWithItsBootScript)
{
    const BuildJob result = create();

    // The stage looks for an existing server by tag first, then lists keys, uploads the key and
    // creates the server.
    EXPECT_EQ(routes(),
        (QStringList { QStringLiteral("GET instances"), QStringLiteral("GET ssh-keys"), QStringLiteral("POST ssh-keys"),
            QStringLiteral("POST instances") }));
    EXPECT_EQ(fake.requests().first().queryValue(QStringLiteral("tag")), tag());
    const QJsonObject key = fake.requests("POST", QStringLiteral("ssh-keys")).first().json();
    EXPECT_EQ(key.value(QStringLiteral("name")).toString(), QStringLiteral("Skerrow \u2013 Studio"));
    EXPECT_EQ(key.value(QStringLiteral("ssh_key")).toString(), ssh->key);

    const QJsonObject body = fake.requests("POST", QStringLiteral("instances")).first().json();
    EXPECT_EQ(body.value(QStringLiteral("region")).toString(), QStringLiteral("nrt"));
    EXPECT_EQ(body.value(QStringLiteral("plan")).toString(), QStringLiteral("vc2-1c-1gb-nrt"));
    EXPECT_EQ(body.value(QStringLiteral("os_id")).toInteger(), 2284);
    EXPECT_EQ(body.value(QStringLiteral("label")).toString(), QStringLiteral("Skerrow \u2013 Tokyo"));
    EXPECT_EQ(body.value(QStringLiteral("tags")).toArray(), QJsonArray { tag() });
    EXPECT_EQ(body.value(QStringLiteral("sshkey_id")).toArray(),
        QJsonArray { fake.sshKeys.first().toObject().value(QStringLiteral("id")) });
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(body.value(QStringLiteral("user_data")).toString().toLatin1())),
        BootScript::make(QStringLiteral("Tokyo"), installer));

    // Saved once, together: the server, the location used and the new stage.
    const QString id = fake.instances.first().toObject().value(QStringLiteral("id")).toString();
    // One save holds the new server id, the location and the next stage together, so no partial
    // state is ever saved.
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first(), result);
    EXPECT_EQ(result.stage, BuildStage::startUp);
    EXPECT_EQ(result.instanceID, id);
    EXPECT_EQ(result.region, tokyo);
    EXPECT_EQ(result.note, std::nullopt);
    EXPECT_EQ(result.stageStarted, clock.now());
    // The offer already had an OS and plans, so the preparation never ran.
    EXPECT_EQ(prepared, 0);
}

TEST_F(CreateStageTest, AdoptsTheServerAnEarlierRunMadeBeforeItCouldRecordIt)
{
    // Only the instance with this job's tag is adopted; the other build's server is ignored.
    fake.instances.append(taggedInstance(QStringLiteral("made-before-crash"), tag()));
    fake.instances.append(taggedInstance(QStringLiteral("other-build"), QStringLiteral("skerrow-someone-else")));

    const BuildJob result = create();

    // Adopting skips the key upload and the create entirely.
    EXPECT_EQ(routes(), QStringList { QStringLiteral("GET instances") });
    EXPECT_EQ(result.instanceID, QStringLiteral("made-before-crash"));
    EXPECT_EQ(result.stage, BuildStage::startUp);
    EXPECT_EQ(result.region, tokyo);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first(), result);
}

TEST_F(CreateStageTest, KnownServerIsNotLookedUpAgain)
{
    // A job sent back from start-up keeps its server; only a job without one looks by tag.
    job.instanceID = QStringLiteral("known");
    // With an id already set, the tag lookup is skipped and the first request is the key list.
    create();
    EXPECT_EQ(routes().first(), QStringLiteral("GET ssh-keys"));
}

TEST_F(CreateStageTest, FullLocationMovesToTheNextRankedOneWithANote)
{
    // Only the first create fails; the second falls through to the fake's normal success.
    fake.enqueue("POST", QStringLiteral("instances"),
        Reply::error(400, QStringLiteral("Plan is not available in the selected region")));

    const BuildJob result = create();

    const auto creates = fake.requests("POST", QStringLiteral("instances"));
    ASSERT_EQ(creates.size(), 2);
    EXPECT_EQ(creates[0].json().value(QStringLiteral("region")).toString(), QStringLiteral("nrt"));
    EXPECT_EQ(creates[1].json().value(QStringLiteral("region")).toString(), QStringLiteral("itm"));
    EXPECT_EQ(creates[1].json().value(QStringLiteral("label")).toString(), QStringLiteral("Skerrow \u2013 Osaka"));
    EXPECT_EQ(QString::fromUtf8(
                  QByteArray::fromBase64(creates[1].json().value(QStringLiteral("user_data")).toString().toLatin1())),
        BootScript::make(QStringLiteral("Osaka"), installer));
    EXPECT_EQ(result.region, osaka);
    // The note names the job's original location and the one used, in the form "<first> is full,
    // using <used>".
    EXPECT_EQ(result.note, QStringLiteral("Tokyo is full, using Osaka"));
    EXPECT_EQ(result.stage, BuildStage::startUp);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().note, result.note);
}

TEST_F(CreateStageTest, LocationWithoutAPlanIsSkippedWithoutARequest)
{
    // tokyo and osaka have no plan, so both are skipped without a request. The note still names
    // tokyo, the job's location.
    inputs.offer.plans.remove(tokyo.id);
    inputs.offer.plans.remove(osaka.id);

    const BuildJob result = create();

    const auto creates = fake.requests("POST", QStringLiteral("instances"));
    ASSERT_EQ(creates.size(), 1);
    EXPECT_EQ(creates[0].json().value(QStringLiteral("region")).toString(), QStringLiteral("icn"));
    EXPECT_EQ(result.region, seoul);
    EXPECT_EQ(result.note, QStringLiteral("Tokyo is full, using Seoul"));
}

TEST_F(CreateStageTest, EveryLocationFullStopsWithTheJobLeftAtCreate)
{
    fake.setDefault("POST", QStringLiteral("instances"), Reply::error(400, QStringLiteral("Plan is sold out")));

    const auto problem = stopOf();

    EXPECT_EQ(problem, BuildProblem::everyLocationFull());
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message, QStringLiteral("Every location is full right now. Try again in a few minutes."));
    EXPECT_EQ(problem->actions, (QList { BuildProblem::Action::tryAgain, BuildProblem::Action::cancel }));
    // The job's location, then every other ranked one, one after another.
    EXPECT_EQ(fake.requests("POST", QStringLiteral("instances")).size(), 3);
    // With nothing saved, the job stays at the create stage for a later try.
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(CreateStageTest, NoPlanAnywhereIsAsFullAsEveryLocationFull)
{
    inputs.offer.plans.clear();
    preparedOffer.osID = 2284;
    preparedOffer.ranked = { tokyo };
    // Neither offer has a plan for any ranked location, so no create is sent.
    preparedOffer.plans.insert(singapore.id, planIn(singapore));
    EXPECT_EQ(stopOf(), BuildProblem::everyLocationFull());
    EXPECT_TRUE(fake.requests("POST", QStringLiteral("instances")).isEmpty());
}

TEST_F(CreateStageTest, WithoutAnOfferThePreparationRunsFirst)
{
    // An empty offer makes the stage call prepare once. The prepared OS id 77 then reaches the
    // create body.
    inputs.offer = {};
    preparedOffer.osID = 77;
    preparedOffer.ranked = { tokyo };
    preparedOffer.plans.insert(tokyo.id, planIn(tokyo));

    create();

    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(
        fake.requests("POST", QStringLiteral("instances")).first().json().value(QStringLiteral("os_id")).toInteger(),
        77);
}

TEST_F(CreateStageTest, CreateThatFailedButMadeTheServerAdoptsIt)
{
    // The connection drops after the request went out; the provider made the server anyway.
    fake.enqueue("POST", QStringLiteral("instances"), Reply::closeAtOnce());
    QObject::connect(&fake, &FakeVultr::requestReceived, &fake, [this](const FakeVultr::Request& request) {
        if (request.method == "POST" && request.route == QLatin1String("instances")) {
            fake.instances.append(taggedInstance(QStringLiteral("made-anyway"), tag()));
        }
    });

    const BuildJob result = create();

    EXPECT_EQ(routes(),
        (QStringList { QStringLiteral("GET instances"), QStringLiteral("GET ssh-keys"), QStringLiteral("POST ssh-keys"),
            QStringLiteral("POST instances"), QStringLiteral("GET instances") }));
    EXPECT_EQ(result.instanceID, QStringLiteral("made-anyway"));
    EXPECT_EQ(result.stage, BuildStage::startUp);
}

TEST_F(CreateStageTest, CreateThatFailedAndMadeNothingShowsTheProvidersProblem)
{
    // This time no server appears, so the follow-up lookup finds nothing. The client's unreachable
    // error then propagates as is, and the create is not sent again.
    fake.enqueue("POST", QStringLiteral("instances"), Reply::closeAtOnce());
    try {
        create();
        FAIL() << "the stage ended without an error";
    } catch (const VultrError& error) {
        EXPECT_EQ(error.kind(), VultrError::Kind::unreachable);
    }
    EXPECT_EQ(fake.requests("POST", QStringLiteral("instances")).size(), 1);
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(CreateStageTest, ServerMadeAfterTheBuildWasGivenUpIsDiscarded)
{
    // Cancelled while the create request is with the provider: the request is still answered.
    QObject::connect(&fake, &FakeVultr::requestReceived, &fake, [this](const FakeVultr::Request& request) {
        if (request.method == "POST" && request.route == QLatin1String("instances")) {
            token.cancel();
        }
    });

    EXPECT_THROW(create(), Cancelled);

    ASSERT_EQ(fake.instances.size(), 1);
    EXPECT_EQ(discarded, QStringList { fake.instances.first().toObject().value(QStringLiteral("id")).toString() });
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(CreateStageTest, ServerFoundAfterTheBuildWasGivenUpIsDiscarded)
{
    fake.instances.append(taggedInstance(QStringLiteral("made-before-crash"), tag()));
    // The cancel happens on the very first request, the tag lookup, whose found server is then
    // discarded.
    QObject::connect(&fake, &FakeVultr::requestReceived, &fake, [this](const FakeVultr::Request&) { token.cancel(); });

    EXPECT_THROW(create(), Cancelled);

    EXPECT_EQ(discarded, QStringList { QStringLiteral("made-before-crash") });
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(CreateStageTest, GivenUpBeforeCreatingMakesNothing)
{
    // Cancelling at the key upload stops before any server exists, so there is nothing to discard.
    QObject::connect(&fake, &FakeVultr::requestReceived, &fake, [this](const FakeVultr::Request& request) {
        if (request.route == QLatin1String("ssh-keys") && request.method == "POST") {
            token.cancel();
        }
    });
    EXPECT_THROW(create(), Cancelled);
    EXPECT_TRUE(fake.requests("POST", QStringLiteral("instances")).isEmpty());
    EXPECT_TRUE(discarded.isEmpty());
}

TEST_F(CreateStageTest, MissingInstallerOffersOnlyCancelAndAsksNothing)
{
    // An empty install script stops the stage before any request is sent.
    inputs.installScript.clear();
    const auto problem = stopOf();
    EXPECT_EQ(problem, BuildProblem::installerMissing());
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->actions, QList { BuildProblem::Action::cancel });
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(CreateStageTest, UnreadableSSHKeyStops)
{
    // With no public key, the stage stops with sshKeyFailed before any server is created.
    ssh->key.reset();
    EXPECT_EQ(stopOf(), BuildProblem::sshKeyFailed());
    EXPECT_TRUE(fake.requests("POST", QStringLiteral("instances")).isEmpty());
}

TEST_F(CreateStageTest, ProviderRefusalPassesOnUnchanged)
{
    // The 403 comes at the key listing. It arrives as a networkNotAllowed VultrError rather than
    // being turned into a Stop.
    fake.enqueue(
        "GET", QStringLiteral("ssh-keys"), Reply::error(403, QStringLiteral("Unauthorized IP address: 192.0.2.1")));
    try {
        create();
        FAIL() << "the stage ended without an error";
    } catch (const VultrError& error) {
        EXPECT_EQ(error.kind(), VultrError::Kind::networkNotAllowed);
    }
}
