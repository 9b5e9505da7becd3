#pragma once

#include "fakes/SampleProfile.h"
#include "support/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A temporary helper folder laid out as the application leaves it for tunneld.sh: the state
// folder, the sample profile, and the tunnel wanted off. A test says what it wants through the
// state files, as the application does.
class HelperFolderFixture : public ::testing::Test
{
public:
    QTemporaryDir dir;
    QString helperDir = dir.filePath(QStringLiteral("helper"));

    void setDesired(const QByteArray& word)
    {
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/desired"), word));
    }
    void requestRestart() { ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/state/restart"), {})); }

protected:
    void SetUp() override
    {
        QDir().mkpath(helperDir + QStringLiteral("/state"));
        ASSERT_TRUE(TestFiles::write(helperDir + QStringLiteral("/profile.json"), SampleProfile::json()));
        setDesired("off\n");
    }
};
