// The provider operations against the fake provider: paths, queries, bodies and results.
#include "fakes/FakeVultr.h"
#include "fakes/ManualClock.h"
#include "provider/URLSessionTransport.h"
#include "provider/Vultr.h"
#include "provider/VultrError.h"
#include "support/RunTask.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Reply = FakeVultr::Reply;

class VultrOperationsTest : public ::testing::Test
{
protected:
    // Runs the call through runTask and hands back the VultrError it throws. If the call returns
    // normally, the test is marked failed and a placeholder error of kind other is returned, so
    // the caller's checks still run. Exceptions of any other type are not caught here.
    template <typename Make> VultrError errorOf(Make make)
    {
        try {
            runTask(make);
        } catch (const VultrError& error) {
            return error;
        }
        ADD_FAILURE() << "the call did not fail with a VultrError";
        return VultrError::other(QStringLiteral("none"));
    }

    // Every image gets arch "x64", so the rows below tell processors apart only by the name text,
    // as in the arm64 row.
    static QJsonObject image(qint64 id, const QString& name)
    {
        return { { QStringLiteral("id"), id }, { QStringLiteral("name"), name },
            { QStringLiteral("arch"), QStringLiteral("x64") } };
    }

    // Every stored key is named "old name", so a reuse can only come from matching the key
    // material, never from the name "Skerrow".
    static QJsonObject storedKey(const QString& id, const QString& key)
    {
        return { { QStringLiteral("id"), id }, { QStringLiteral("name"), QStringLiteral("old name") },
            { QStringLiteral("ssh_key"), key } };
    }

    FakeVultr fake;
    ManualClock clock;
    // Members initialise in declaration order, so fake and clock already exist when this
    // initializer reads fake.base() and passes clock.
    Vultr api { FakeVultr::apiKey, fake.base(), std::make_shared<URLSessionTransport>(), clock, 1000ms, 2s };
};

// --- images ---

struct ImageRow
{
    const char* name;
    QList<QPair<qint64, QString>> images;
    // nullopt means no image qualifies and the lookup must fail rather than return an id.
    std::optional<qint64> expected;
};

// Lets gtest print a failing row by its name instead of dumping its bytes.
void PrintTo(const ImageRow& row, std::ostream* out)
{
    *out << row.name;
}

class UbuntuImageTest : public VultrOperationsTest, public ::testing::WithParamInterface<ImageRow>
{
};

TEST_P(UbuntuImageTest, FirstUbuntu2404X64Chosen)
{
    // Images are appended in row order, which is the order the client sees them across pages.
    for (const auto& [id, name] : GetParam().images) {
        fake.osImages.append(image(id, name));
    }
    // A page size of 2 forces paging. In FirstOfTwoMatchesOnALaterPage the four images fill two
    // pages, and the first qualifying name, id 3, opens the second page ahead of id 4.
    fake.setPageSize(2);
    if (const auto expected = GetParam().expected) {
        EXPECT_EQ(runTask([&] { return api.ubuntuOSID(CancelToken()); }), *expected);
    } else {
        // With no match the failure is a local one: kind other, status 0 and a fixed message, not
        // an HTTP error.
        const VultrError error = errorOf([&] { return api.ubuntuOSID(CancelToken()); });
        EXPECT_EQ(error.kind(), VultrError::Kind::other);
        EXPECT_EQ(error.message(), QStringLiteral("Vultr said: Ubuntu 24.04 isn't offered"));
        EXPECT_EQ(error.status(), 0);
    }
}

// The rows cover these cases: 22.04 is skipped, an arm64 name is skipped, the first of two
// acceptable names wins, and lowercase "ubuntu" or uppercase "X64" is rejected. The last lambda
// names each case after row.name.
INSTANTIATE_TEST_SUITE_P(Vultr, UbuntuImageTest,
    ::testing::Values(
        ImageRow { "LtsX64",
            { { 1743, QStringLiteral("Ubuntu 22.04 LTS x64") }, { 2284, QStringLiteral("Ubuntu 24.04 LTS x64") } },
            2284 },
        ImageRow { "OtherProcessorSkipped",
            { { 2300, QStringLiteral("Ubuntu 24.04 LTS arm64") }, { 2284, QStringLiteral("Ubuntu 24.04 LTS x64") } },
            2284 },
        ImageRow { "FirstOfTwoMatchesOnALaterPage",
            { { 1, QStringLiteral("Debian 12 x64") }, { 2, QStringLiteral("Fedora x64") },
                { 3, QStringLiteral("Ubuntu 24.04 x64") }, { 4, QStringLiteral("Ubuntu 24.04 LTS x64") } },
            3 },
        ImageRow { "CaseMatters",
            { { 5, QStringLiteral("ubuntu 24.04 LTS x64") }, { 6, QStringLiteral("Ubuntu 24.04 LTS X64") } },
            std::nullopt },
        ImageRow { "NoImages", {}, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

// --- plans and availability ---

TEST_F(VultrOperationsTest, PlansAreReadFromTheirReplyMembers)
{
    // The plan is built with an integer monthly cost of 5, which must be read back as the double
    // 5.0.
    fake.plans.append(
        FakeVultr::plan(QStringLiteral("vc2-1c-1gb"), 1024, 5, { QStringLiteral("nrt"), QStringLiteral("sgp") }));
    const QList<VultrPlan> plans = runTask([&] { return api.plans(CancelToken()); });
    ASSERT_EQ(plans.size(), 1);
    EXPECT_EQ(plans.first(),
        (VultrPlan { QStringLiteral("vc2-1c-1gb"), 1024, 5.0, { QStringLiteral("nrt"), QStringLiteral("sgp") } }));
}

TEST_F(VultrOperationsTest, APlanWithoutItsPriceFailsTheWholeList)
{
    fake.plans.append(FakeVultr::plan(QStringLiteral("vc2-1c-1gb"), 1024, 5, { QStringLiteral("nrt") }));
    QJsonObject broken = FakeVultr::plan(QStringLiteral("vc2-1c-2gb"), 2048, 10, { QStringLiteral("nrt") });
    // Only the second plan loses monthly_cost, yet the whole call must fail with unexpectedReply
    // instead of returning the first plan alone.
    broken.remove(QStringLiteral("monthly_cost"));
    fake.plans.append(broken);
    EXPECT_EQ(errorOf([&] { return api.plans(CancelToken()); }), VultrError::unexpectedReply());
}

TEST_F(VultrOperationsTest, AvailabilityIsOneRequestForTheRegion)
{
    fake.availability.insert(QStringLiteral("nrt"), { QStringLiteral("vc2-1c-1gb"), QStringLiteral("vc2-1c-2gb") });
    // Page size 1 with two plans, yet exactly one request is expected, so the availability call
    // must not follow pages.
    fake.setPageSize(1);
    const QStringList available = runTask([&] { return api.availablePlans(QStringLiteral("nrt"), CancelToken()); });
    EXPECT_EQ(available, (QStringList { QStringLiteral("vc2-1c-1gb"), QStringLiteral("vc2-1c-2gb") }));
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests().first().route, QStringLiteral("regions/nrt/availability"));
    // The query carries only type=vc2, with no paging parameters.
    EXPECT_EQ(fake.requests().first().rawQuery, QStringLiteral("type=vc2"));
}

// --- SSH keys ---

struct KeyRow
{
    const char* name;
    QString stored;
    // reused is true when the stored key differs from ours only in its comment or spacing, and
    // false when the key body differs.
    bool reused;
};

void PrintTo(const KeyRow& row, std::ostream* out)
{
    *out << row.name;
}

class SSHKeyTest : public VultrOperationsTest, public ::testing::WithParamInterface<KeyRow>
{
};

TEST_P(SSHKeyTest, AStoredKeyWithTheSameMaterialIsReused)
{
    const QString ours = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOurs Skerrow");
    // The unrelated key is appended first. With page size 1 the candidate sits alone on the second
    // page, so the client has to page on to find it.
    fake.sshKeys.append(storedKey(QStringLiteral("key-other"), QStringLiteral("ssh-rsa AAAAB3Nza other@host")));
    fake.sshKeys.append(storedKey(QStringLiteral("key-stored"), GetParam().stored));
    fake.setPageSize(1);
    const QString id = runTask([&] { return api.ensureSSHKey(QStringLiteral("Skerrow"), ours, CancelToken()); });
    const auto posts = fake.requests("POST", QStringLiteral("ssh-keys"));
    // On reuse no POST is sent. Otherwise exactly one JSON POST carries our name and full key
    // line, and the returned id is the one the fake gave the key it appended last.
    if (GetParam().reused) {
        EXPECT_EQ(id, QStringLiteral("key-stored"));
        EXPECT_TRUE(posts.isEmpty());
    } else {
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(posts.first().json(),
            (QJsonObject {
                { QStringLiteral("name"), QStringLiteral("Skerrow") }, { QStringLiteral("ssh_key"), ours } }));
        EXPECT_EQ(posts.first().header("Content-Type"), "application/json");
        EXPECT_EQ(id, fake.sshKeys.last().toObject().value(QLatin1String("id")).toString());
        EXPECT_NE(id, QStringLiteral("key-stored"));
    }
}

INSTANTIATE_TEST_SUITE_P(Vultr, SSHKeyTest,
    ::testing::Values(
        KeyRow { "AnotherComment", QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOurs laptop"), true },
        KeyRow { "NoComment", QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOurs"), true },
        KeyRow { "ExtraSpaces", QStringLiteral("  ssh-ed25519   AAAAC3NzaC1lZDI1NTE5AAAAIOurs  Skerrow"), true },
        KeyRow { "OtherMaterial", QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAItheirs Skerrow"), false }),
    [](const auto& info) { return std::string(info.param.name); });

// --- instances ---

TEST_F(VultrOperationsTest, CreatingSendsTheBodyTheProviderExpects)
{
    // The non-ASCII 'é' and the newlines make the checks below prove that user_data is the base64
    // of the UTF-8 bytes, with no line breaks.
    const QString script = QStringLiteral("#!/bin/bash\necho 'héllo' > /root/boot\n");
    const NewInstance wanted { QStringLiteral("icn"), QStringLiteral("vc2-1c-1gb"), 2284,
        QStringLiteral("Skerrow Seoul"), QStringLiteral("key-7"), script, QStringLiteral("skerrow-3f2a") };
    const QString id = runTask([&] { return api.createInstance(wanted, CancelToken()); });

    const auto posts = fake.requests("POST", QStringLiteral("instances"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().header("Content-Type"), "application/json");
    const QJsonObject body = posts.first().json();
    // The label "Skerrow Seoul" is not the hostname, which is expected to be "skerrow". The one
    // key id and the one tag each travel inside an array.
    const QJsonObject expected {
        { QStringLiteral("region"), QStringLiteral("icn") },
        { QStringLiteral("plan"), QStringLiteral("vc2-1c-1gb") },
        { QStringLiteral("os_id"), 2284 },
        { QStringLiteral("label"), QStringLiteral("Skerrow Seoul") },
        { QStringLiteral("hostname"), QStringLiteral("skerrow") },
        { QStringLiteral("sshkey_id"), QJsonArray { QStringLiteral("key-7") } },
        { QStringLiteral("user_data"), QString::fromLatin1(script.toUtf8().toBase64()) },
        { QStringLiteral("backups"), QStringLiteral("disabled") },
        { QStringLiteral("enable_ipv6"), true },
        { QStringLiteral("tags"), QJsonArray { QStringLiteral("skerrow-3f2a") } },
    };
    EXPECT_EQ(body, expected);
    // These pin the JSON types: os_id must be a number and enable_ipv6 a boolean, not strings.
    EXPECT_TRUE(body.value(QLatin1String("os_id")).isDouble());
    EXPECT_TRUE(body.value(QLatin1String("enable_ipv6")).isBool());
    EXPECT_EQ(QByteArray::fromBase64(body.value(QLatin1String("user_data")).toString().toLatin1()), script.toUtf8());
    EXPECT_FALSE(body.value(QLatin1String("user_data")).toString().contains(QLatin1Char('\n')));
    EXPECT_EQ(id, fake.instances.last().toObject().value(QLatin1String("id")).toString());
}

// An empty QString as the tag must drop the tags member entirely rather than send an empty array
// or an empty string.
TEST_F(VultrOperationsTest, AnEmptyTagLeavesTagsOut)
{
    runTask([&] {
        return api.createInstance(NewInstance { QStringLiteral("nrt"), QStringLiteral("p"), 1, QStringLiteral("l"),
                                      QStringLiteral("k"), QStringLiteral("s"), QString() },
            CancelToken());
    });
    const auto posts = fake.requests("POST", QStringLiteral("instances"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_FALSE(posts.first().json().contains(QLatin1String("tags")));
}

TEST_F(VultrOperationsTest, AnInstanceIsReadWithItsOptionalAddress)
{
    // A null v6_main_ip must read as nullopt. Status "active" with server_status "ok" is what the
    // test expects isReady to accept.
    fake.instances.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("inst-1") },
        { QStringLiteral("status"), QStringLiteral("active") },
        { QStringLiteral("server_status"), QStringLiteral("ok") },
        { QStringLiteral("main_ip"), QStringLiteral("192.0.2.10") },
        { QStringLiteral("v6_main_ip"), QJsonValue::Null } });
    const VultrInstance instance = runTask([&] { return api.instance(QStringLiteral("inst-1"), CancelToken()); });
    EXPECT_EQ(instance,
        (VultrInstance { QStringLiteral("inst-1"), QStringLiteral("active"), QStringLiteral("ok"),
            QStringLiteral("192.0.2.10"), std::nullopt }));
    EXPECT_TRUE(instance.isReady());

    fake.updateInstance(QStringLiteral("inst-1"), { { QStringLiteral("v6_main_ip"), QStringLiteral("2001:db8::1") } });
    EXPECT_EQ(runTask([&] { return api.instance(QStringLiteral("inst-1"), CancelToken()); }).v6MainIp,
        QStringLiteral("2001:db8::1"));

    // A number where main_ip should be a string makes the read fail with unexpectedReply.
    fake.updateInstance(QStringLiteral("inst-1"), { { QStringLiteral("main_ip"), 5 } });
    EXPECT_EQ(
        errorOf([&] { return api.instance(QStringLiteral("inst-1"), CancelToken()); }), VultrError::unexpectedReply());
}

TEST_F(VultrOperationsTest, AnIdentifierStaysOneSegmentOfThePath)
{
    // An identifier read from a file must not be able to point a request with the key, or a
    // DELETE, at another resource.
    runTask([&] { return api.deleteInstance(QStringLiteral("../account?x=1"), CancelToken()); });
    ASSERT_EQ(fake.requests().size(), 1);
    // The slash, question mark and equals sign are percent-encoded as %2F, %3F and %3D. The
    // request therefore stays under /v2/instances/ and carries no query.
    EXPECT_EQ(fake.requests()[0].path, QStringLiteral("/v2/instances/..%2Faccount%3Fx%3D1"));
    EXPECT_TRUE(fake.requests()[0].rawQuery.isEmpty());

    // Dots alone cannot name an instance: nothing is sent, and a deletion of it is done.
    EXPECT_NO_THROW(runTask([&] { return api.deleteInstance(QStringLiteral(".."), CancelToken()); }));
    // The request count is still 1 after both calls. Deleting ".." and looking up "." never reach
    // the fake: the deletion succeeds silently and the lookup reports notFound.
    EXPECT_EQ(errorOf([&] { return api.instance(QStringLiteral("."), CancelToken()); }), VultrError::notFound());
    EXPECT_EQ(fake.requests().size(), 1);
}

TEST_F(VultrOperationsTest, ListingByTagEncodesTheTag)
{
    const QString tag = QStringLiteral("skerrow build:a b-c_d.e~f");
    fake.instances.append(QJsonObject {
        { QStringLiteral("id"), QStringLiteral("inst-1") }, { QStringLiteral("tags"), QJsonArray { tag } } });
    fake.instances.append(
        QJsonObject { { QStringLiteral("id"), QStringLiteral("inst-2") }, { QStringLiteral("tags"), QJsonArray {} } });
    fake.instances.append(QJsonObject {
        { QStringLiteral("id"), QStringLiteral("inst-3") }, { QStringLiteral("tags"), QJsonArray { tag } } });
    // Two of the three instances carry the tag. With one per page, exactly two GETs are expected,
    // and inst-2 must not appear in the result.
    fake.setPageSize(1);
    const QStringList ids = runTask([&] { return api.instances(tag, CancelToken()); });
    EXPECT_EQ(ids, (QStringList { QStringLiteral("inst-1"), QStringLiteral("inst-3") }));
    const auto requests = fake.requests("GET", QStringLiteral("instances"));
    ASSERT_EQ(requests.size(), 2);
    // "~" may travel encoded or not (the two are the same to a server); space and colon may not.
    EXPECT_TRUE(requests.first().rawQuery.startsWith(QStringLiteral("tag=skerrow%20build%3Aa%20b-c_d.e")))
        << qPrintable(requests.first().rawQuery);
    // The client asks for 500 per page even though the fake serves pages of one.
    EXPECT_TRUE(requests.first().rawQuery.endsWith(QStringLiteral("&per_page=500")));
    // Decoding the query's tag value must give back the exact original tag.
    EXPECT_EQ(requests.first().queryValue(QStringLiteral("tag")), tag);
}

TEST_F(VultrOperationsTest, NoTaggedInstancesIsAnEmptyList)
{
    // A tag that matches nothing yields an empty list, not an error.
    EXPECT_TRUE(runTask([&] { return api.instances(QStringLiteral("none"), CancelToken()); }).isEmpty());
}

TEST_F(VultrOperationsTest, DeletingAnInstanceThatIsGoneSucceeds)
{
    // The fake holds no instance "gone". One DELETE is still sent, and the call must not throw.
    EXPECT_NO_THROW(runTask([&] { return api.deleteInstance(QStringLiteral("gone"), CancelToken()); }));
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests().first().method, "DELETE");
}

TEST_F(VultrOperationsTest, DeletingWithARejectedKeyFails)
{
    // A 401 reply on this route must be reported as invalidKey rather than as a generic HTTP
    // failure or as success.
    fake.setDefault(
        "DELETE", QStringLiteral("instances/inst-1"), Reply::error(401, QStringLiteral("Invalid API token.")));
    EXPECT_EQ(
        errorOf([&] { return api.deleteInstance(QStringLiteral("inst-1"), CancelToken()); }), VultrError::invalidKey());
}
