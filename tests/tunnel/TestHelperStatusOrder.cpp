// The helper never says "running" while the control API's port is free: the application sends
// the API's secret whenever the status says so, and another local account could take a freed
// port in that moment. A watcher reads the status file and looks at the port as fast as it can
// while the helper restarts and stops its tunnel.
#include "HelperFolderFixture.h"

#include "fakes/TunneldProcess.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether a socket listens on the loopback port, read from the kernel's table: knocking would
// fill the backlog of a listener that stops accepting, and then wait for the kernel's retry.
bool portHeld(quint16 port)
{
    std::ifstream table("/proc/net/tcp");
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot;
        std::string local;
        std::string remote;
        std::string state;
        fields >> slot >> local >> remote >> state;
        const bool ours = local == std::string("0100007F") + wanted || local == std::string("00000000") + wanted;
        if (ours && state == "0A") {
            return true;
        }
    }
    return false;
}

struct Watch
{
    std::atomic<bool> stop { false };
    std::atomic<int> runningWithPort { 0 };
    std::atomic<int> other { 0 };
    std::atomic<int> runningWithoutPort { 0 };
    std::string example;
};

// Reads the status, and when it says "running" checks the port. The helper replaces the file in
// one rename for every new status, so while the file held open is still the one at the path, no
// other status was written in between: a free port then was free while "running" showed.
void watch(const std::string& statusPath, quint16 port, Watch& w)
{
    while (!w.stop) {
        const int fd = ::open(statusPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        char text[256] = {};
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        struct stat opened
        {
        };
        ::fstat(fd, &opened);
        if (n > 0 && std::string(text, static_cast<size_t>(n)).rfind("running", 0) == 0) {
            const bool held = portHeld(port);
            struct stat now
            {
            };
            const bool unchanged
                = ::stat(statusPath.c_str(), &now) == 0 && now.st_ino == opened.st_ino && now.st_dev == opened.st_dev;
            if (held) {
                ++w.runningWithPort;
            } else if (unchanged) {
                if (w.runningWithoutPort++ == 0) {
                    w.example = std::string(text, static_cast<size_t>(n));
                }
            }
        } else {
            ++w.other;
        }
        ::close(fd);
    }
}

using HelperStatusOrder = HelperFolderFixture;

TEST_F(HelperStatusOrder, NoRunningStatusWhileThePortIsFree)
{
    setDesired("smart\n");
    TunneldProcess helper(helperDir);
    ASSERT_TRUE(helper.start());
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("running smart "))) << helper.output().toStdString();
    const quint16 port = helper.apiAddress().section(QLatin1Char(':'), -1).toUShort();

    Watch w;
    std::thread watcher(watch, (helperDir + QStringLiteral("/run/status")).toStdString(), port, std::ref(w));
    for (int restart = 1; restart <= 5; ++restart) {
        const qint64 before = helper.singBoxPid();
        requestRestart();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return helper.singBoxPid() != before && helper.status().startsWith(QLatin1String("running smart "));
            },
            15000))
            << helper.output().toStdString();
    }
    setDesired("off\n");
    ASSERT_TRUE(helper.waitForStatus(QStringLiteral("stopped")));
    w.stop = true;
    watcher.join();

    EXPECT_EQ(w.runningWithoutPort, 0) << "seen: " << w.example;
    // The watcher saw both sides of each restart.
    EXPECT_GT(w.runningWithPort, 0);
    EXPECT_GT(w.other, 0);
    EXPECT_EQ(helper.stop(), 0);
}

} // namespace
