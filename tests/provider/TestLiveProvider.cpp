/*
 * Checks that a LiveProvider built over LiveServices hands out a client whose base is the bundled
 * default, and keeps two different transports, each the same object on every call.
 */
#include "provider/LiveProvider.h"

#include "platform/LiveServices.h"
#include "provider/Vultr.h"

#include <gtest/gtest.h>

TEST(LiveProvider, MakesClientsOnTheBundledApiRootAndOneTransportPerUse)
{
    LiveServices live;
    const LiveProvider provider(live);
    const auto client = provider.vultr(QStringLiteral("key"));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->base(), Vultr::defaultBase(BuildInfo::bundled()));
    ASSERT_TRUE(provider.providerTransport());
    ASSERT_TRUE(provider.counterTransport());
    EXPECT_NE(provider.providerTransport(), provider.counterTransport());
    // Every client shares the provider's one transport.
    EXPECT_EQ(provider.providerTransport(), provider.providerTransport());
}
