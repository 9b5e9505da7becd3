/*
 * Checks that LiveServices hands out the bundled build info, interfaces read from the real root,
 * and a clock within five seconds of system time whose monotonic reading never decreases.
 */
#include "platform/LiveServices.h"

#include <QDateTime>

#include <gtest/gtest.h>

TEST(LiveServices, AreTheRealClockTheBundledBuildAndThisMachinesInterfaces)
{
    LiveServices live;
    EXPECT_EQ(live.build().applicationId, BuildInfo::bundled().applicationId);
    EXPECT_EQ(live.build().providerApiBase, BuildInfo::bundled().providerApiBase);
    EXPECT_EQ(live.interfaces().root(), QStringLiteral("/"));
    EXPECT_LE(qAbs(live.clock().now().msecsTo(QDateTime::currentDateTimeUtc())), 5000);
    const auto first = live.clock().monotonic();
    EXPECT_GE(live.clock().monotonic(), first);
}
