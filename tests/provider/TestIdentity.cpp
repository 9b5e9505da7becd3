/*
 * Checks the brand name, how Brand::helpURL builds help addresses from BuildInfo, and FunnelStep's
 * fixed order of raw values, their exact parsing and their delivery to a sink.
 */
#include "platform/Brand.h"
#include "platform/BuildInfo.h"
#include "provider/FunnelStep.h"

#include <gtest/gtest.h>

TEST(Brand, NameAndHelpAddress)
{
    EXPECT_EQ(Brand::name, QStringLiteral("Skerrow"));

    BuildInfo info;
    info.helpPage = QUrl(QStringLiteral("https://help.example.test/help"));
    // Without a section the help page comes back unchanged.
    EXPECT_EQ(Brand::helpURL(info), info.helpPage);
    // A section is added as the fragment, so server-status becomes #server-status after the help
    // page's path.
    const QUrl section = Brand::helpURL(info, QStringLiteral("server-status"));
    EXPECT_EQ(section.toString(), QStringLiteral("https://help.example.test/help#server-status"));
    EXPECT_EQ(section.fragment(), QStringLiteral("server-status"));
    EXPECT_TRUE(section.isValid());

    // The bundled address is a help page of the product.
    EXPECT_EQ(Brand::helpURL(BuildInfo::bundled()).path(), QStringLiteral("/help"));
}

TEST(FunnelStep, RawValuesInDeclarationOrder)
{
    // Expected pairs in the order allCases has to give them; the index pairs each row with a case.
    const std::pair<FunnelStep::Value, const char*> rows[] = {
        { FunnelStep::firstLaunch, "first_launch" },
        { FunnelStep::vultrStep, "vultr_step" },
        { FunnelStep::vultrKeyOK, "vultr_key_ok" },
        { FunnelStep::buildStarted, "build_started" },
        { FunnelStep::buildOK, "build_ok" },
        { FunnelStep::buildFailed, "build_failed" },
        { FunnelStep::firstConnected, "first_connected" },
    };
    const QList<FunnelStep> all = FunnelStep::allCases();
    ASSERT_EQ(all.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(all[i].value(), rows[i].first) << rows[i].second;
        EXPECT_EQ(all[i].rawValue(), QLatin1String(rows[i].second));
        // fromRawValue undoes rawValue for each case.
        EXPECT_EQ(FunnelStep::fromRawValue(QLatin1String(rows[i].second)), std::optional<FunnelStep>(all[i]));
    }
}

TEST(FunnelStep, OnlyAnExactRawValueIsAStep)
{
    // A change of case, surrounding spaces, other separators and the empty string all fail to
    // parse.
    for (const char* text : { "BUILD_OK", "Build_Ok", "build_ok ", " build_ok", "buildOK", "build-ok", "" }) {
        EXPECT_FALSE(FunnelStep::fromRawValue(QLatin1String(text))) << text;
    }
}

TEST(FunnelStep, ReachGoesToTheGivenSink)
{
    // An empty sink drops the step without any effect.
    FunnelStep(FunnelStep::buildOK).reach(FunnelStep::Sink());

    QList<FunnelStep::Value> received;
    // The sink records each value so the order of delivery can be compared.
    const FunnelStep::Sink sink = [&received](FunnelStep step) { received.append(step.value()); };
    FunnelStep(FunnelStep::buildStarted).reach(sink);
    FunnelStep(FunnelStep::firstConnected).reach(sink);

    EXPECT_EQ(received, (QList<FunnelStep::Value> { FunnelStep::buildStarted, FunnelStep::firstConnected }));
}
