// The pure parts of the provider client: the plan choice, key bodies, instance readiness and
// the fixed errors.
#include "platform/BuildInfo.h"
#include "provider/Vultr.h"
#include "provider/VultrError.h"

#include <gtest/gtest.h>

namespace {

// Builds a plan from its id, memory, cost and locations, in the order VultrPlan's fields take
// them. The default location is "nrt", the one every lookup in this file asks for, so a plan stays
// in the running unless its row gives it other locations.
VultrPlan plan(const char* id, qint64 ram, double cost, QStringList locations = { QStringLiteral("nrt") })
{
    return VultrPlan { QLatin1String(id), ram, cost, std::move(locations) };
}

} // namespace

// One case for the plan choice: the plans on offer, the ids reported available, and the id that
// should be chosen.
struct PlanRow
{
    const char* name;
    QList<VultrPlan> plans;
    QStringList available;
    // Empty when no plan qualifies, so cheapestPlan must return nothing.
    std::optional<QString> chosen;
};

// Prints a row by its name alone, so a failure names the case instead of dumping its lists.
void PrintTo(const PlanRow& row, std::ostream* out)
{
    *out << row.name;
}

class CheapestPlanTest : public ::testing::TestWithParam<PlanRow>
{
};

// The rows show a plan qualifies only with at least 1024 of memory (1023 and 512 are dropped), an
// id listed as available, "nrt" among its locations, and not being the "-v6" plan. The lowest cost
// then wins, and an equal cost goes to the earlier plan. For example, in LessIsDropped plan a
// costs 2.5 but has 1023, so b at 10 is chosen.
TEST_P(CheapestPlanTest, ChoosesTheCheapestUsablePlan)
{
    const auto chosen = Vultr::cheapestPlan(GetParam().plans, QStringLiteral("nrt"), GetParam().available);
    if (GetParam().chosen) {
        // Stops here if nothing was chosen, so the next line never dereferences an empty optional.
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->id, *GetParam().chosen);
    } else {
        EXPECT_FALSE(chosen.has_value());
    }
}

// Each case is named by its row, so row names must be unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(Vultr, CheapestPlanTest,
    ::testing::Values(
        PlanRow { "OneGigabyteIsEnough", { plan("a", 1024, 5) }, { QStringLiteral("a") }, QStringLiteral("a") },
        PlanRow { "LessIsDropped", { plan("a", 1023, 2.5), plan("b", 2048, 10) },
            { QStringLiteral("a"), QStringLiteral("b") }, QStringLiteral("b") },
        PlanRow { "IPv6OnlyIsDropped", { plan("vc2-1c-1gb-v6", 1024, 2.5), plan("vc2-1c-1gb", 1024, 5) },
            { QStringLiteral("vc2-1c-1gb-v6"), QStringLiteral("vc2-1c-1gb") }, QStringLiteral("vc2-1c-1gb") },
        PlanRow { "UnavailableIsDropped", { plan("a", 1024, 5), plan("b", 1024, 6) }, { QStringLiteral("b") },
            QStringLiteral("b") },
        PlanRow { "ElsewhereIsDropped", { plan("a", 1024, 5, { QStringLiteral("sgp") }), plan("b", 1024, 6) },
            { QStringLiteral("a"), QStringLiteral("b") }, QStringLiteral("b") },
        PlanRow { "TheFirstWinsATie", { plan("b", 2048, 5), plan("a", 1024, 5) },
            { QStringLiteral("a"), QStringLiteral("b") }, QStringLiteral("b") },
        PlanRow { "CheaperLaterWins", { plan("a", 1024, 6), plan("b", 2048, 5.5) },
            { QStringLiteral("a"), QStringLiteral("b") }, QStringLiteral("b") },
        PlanRow { "NoCandidate", { plan("a", 512, 2.5) }, { QStringLiteral("a") }, std::nullopt },
        PlanRow { "NoPlans", {}, {}, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

// Leading and trailing spaces are trimmed, runs of spaces count as one, and only the first two
// fields are kept, joined by a single space. A lone type is kept as it is, and an empty key gives
// an empty body.
TEST(VultrKeyBody, KeepsTypeAndMaterialOnly)
{
    EXPECT_EQ(Vultr::keyBody(QStringLiteral("ssh-ed25519 AAAA Skerrow")), QStringLiteral("ssh-ed25519 AAAA"));
    EXPECT_EQ(Vultr::keyBody(QStringLiteral("  ssh-ed25519   AAAA   two words ")), QStringLiteral("ssh-ed25519 AAAA"));
    EXPECT_EQ(Vultr::keyBody(QStringLiteral("ssh-ed25519")), QStringLiteral("ssh-ed25519"));
    EXPECT_EQ(Vultr::keyBody(QString()), QString());
}

struct ReadyRow
{
    const char* name;
    VultrInstance instance;
    bool ready;
};

void PrintTo(const ReadyRow& row, std::ostream* out)
{
    *out << row.name;
}

class InstanceReadyTest : public ::testing::TestWithParam<ReadyRow>
{
};

// isReady needs all of the following: "active" exactly (case matters), "ok" in the third field,
// and an address that is neither empty nor 0.0.0.0. The rows break one condition at a time.
TEST_P(InstanceReadyTest, NeedsActiveOkAndAnAddress)
{
    EXPECT_EQ(GetParam().instance.isReady(), GetParam().ready);
}

INSTANTIATE_TEST_SUITE_P(Vultr, InstanceReadyTest,
    ::testing::Values(
        ReadyRow { "Ready",
            { QStringLiteral("i"), QStringLiteral("active"), QStringLiteral("ok"), QStringLiteral("192.0.2.1"), {} },
            true },
        ReadyRow { "ZeroAddress",
            { QStringLiteral("i"), QStringLiteral("active"), QStringLiteral("ok"), QStringLiteral("0.0.0.0"), {} },
            false },
        ReadyRow { "NoAddress", { QStringLiteral("i"), QStringLiteral("active"), QStringLiteral("ok"), QString(), {} },
            false },
        ReadyRow { "Pending",
            { QStringLiteral("i"), QStringLiteral("pending"), QStringLiteral("ok"), QStringLiteral("192.0.2.1"), {} },
            false },
        ReadyRow { "Booting",
            { QStringLiteral("i"), QStringLiteral("active"), QStringLiteral("installingbooting"),
                QStringLiteral("192.0.2.1"), {} },
            false },
        ReadyRow { "CaseMatters",
            { QStringLiteral("i"), QStringLiteral("Active"), QStringLiteral("ok"), QStringLiteral("192.0.2.1"), {} },
            false }),
    [](const auto& info) { return std::string(info.param.name); });

// Each fixed error gives the same text through message() and what(), and carries status 0 because
// no response made it.
TEST(VultrErrorValues, FixedErrorsCarryTheirTextsAndNoStatus)
{
    const QList<std::pair<VultrError, QString>> fixed {
        { VultrError::invalidKey(), QStringLiteral("That key isn't valid. Copy it again from Vultr.") },
        { VultrError::networkNotAllowed(),
            QStringLiteral("Vultr refused this network. In API settings, turn on Any IPv4 and Any IPv6.") },
        { VultrError::unreachable(),
            QStringLiteral("Can't reach Vultr on this network. It's hard to reach in mainland China, so join eSIM data "
                           "or another network, then try again.") },
        { VultrError::needsBilling(), QStringLiteral("Add a payment method in Vultr, then try again.") },
        { VultrError::regionFull(), QStringLiteral("That location is full right now.") },
        { VultrError::notFound(), QStringLiteral("Vultr couldn't find that server.") },
    };
    for (const auto& [error, text] : fixed) {
        EXPECT_EQ(error.message(), text);
        EXPECT_EQ(QString::fromUtf8(error.what()), text);
        EXPECT_EQ(error.status(), 0);
    }
    // Any other text gets the "Vultr said: " prefix.
    EXPECT_EQ(VultrError::other(QStringLiteral("x")).message(), QStringLiteral("Vultr said: x"));
}

TEST(VultrErrorValues, EqualityIgnoresTheStatus)
{
    // A 401 maps to the invalid-key error but keeps its status.
    VultrError a = VultrError::from(401, QString());
    EXPECT_EQ(a.status(), 401);
    // This compares equal even though the statuses differ (401 against 0).
    EXPECT_EQ(a, VultrError::invalidKey());
    // A 500 and a 502 with empty bodies stay unequal, as do two other() errors with different
    // texts.
    EXPECT_FALSE(VultrError::from(500, QString()) == VultrError::from(502, QString()));
    EXPECT_FALSE(VultrError::other(QStringLiteral("a")) == VultrError::other(QStringLiteral("b")));
}

TEST(VultrAddresses, TheApiRootAndThePagesTheSetUpOpens)
{
    // The bundled build's: whatever the application is built with must have this shape.
    const BuildInfo& build = BuildInfo::bundled();
    // The root must end in "/v2/" so that relative request paths resolve beneath it. For example,
    // "plans?type=vc2" resolves to the path "/v2/plans".
    const QUrl root = Vultr::defaultBase(build);
    EXPECT_EQ(root.scheme(), QStringLiteral("https"));
    EXPECT_EQ(root.path(), QStringLiteral("/v2/"));
    EXPECT_EQ(root.resolved(QUrl(QStringLiteral("plans?type=vc2"))).path(), QStringLiteral("/v2/plans"));

    EXPECT_EQ(Vultr::signupURL(build).path(), QStringLiteral("/"));
    EXPECT_EQ(Vultr::apiSettingsURL(build).path(), QStringLiteral("/settings/"));
    EXPECT_EQ(Vultr::apiSettingsURL(build).fragment(), QStringLiteral("settingsapi"));
    EXPECT_EQ(Vultr::billingURL(build).path(), QStringLiteral("/billing/"));
    for (const QUrl& page : { Vultr::signupURL(build), Vultr::apiSettingsURL(build), Vultr::billingURL(build) }) {
        EXPECT_EQ(page.scheme(), QStringLiteral("https")) << qPrintable(page.toString());
        EXPECT_FALSE(page.host().isEmpty());
    }

    // A base without a trailing slash gets one. Without it, resolving "plans" against ".../v9"
    // would replace "v9" instead of appending to it.
    BuildInfo other;
    other.providerApiBase = QUrl(QStringLiteral("https://api.example.test/v9"));
    EXPECT_EQ(Vultr::defaultBase(other), QUrl(QStringLiteral("https://api.example.test/v9/")));
}
