/*
 * Builds, file by file, the sysfs and procfs entries that a network interface classifier reads,
 * inside a temporary folder that lives as long as the object. Interface attributes are written
 * once per add() call. The route table is kept in memory as text, and the whole file is rewritten
 * after each added route, so the file on disk holds the header row plus every route added so far.
 */
#include "fakes/FakeNetTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

FakeNetTree::FakeNetTree()
    : m_routes("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n")
{
    // The net folder exists from the start, so it is present even before any interface is added.
    QDir(m_dir.path()).mkpath(QStringLiteral("sys/class/net"));
    write(QStringLiteral("proc/net/route"), m_routes);
}

void FakeNetTree::write(const QString& relative, const QByteArray& content)
{
    const QString path = m_dir.filePath(relative);
    // Parent folders are created first, so any nested relative path such as
    // "sys/class/net/eth0/type" can be written in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(content);
    }
}

void FakeNetTree::add(const Interface& interface)
{
    const QString dir = QStringLiteral("sys/class/net/") + interface.name + QLatin1Char('/');
    // Each attribute value ends in a newline, as sysfs files do.
    write(dir + QStringLiteral("type"), QByteArray::number(interface.type) + '\n');
    write(dir + QStringLiteral("ifindex"), QByteArray::number(interface.index) + '\n');
    // IFF_UP | IFF_BROADCAST | IFF_MULTICAST, or without IFF_UP.
    write(dir + QStringLiteral("flags"), interface.up ? "0x1003\n" : "0x1002\n");
    write(dir + QStringLiteral("operstate"), interface.operstate.toUtf8() + '\n');
    QByteArray uevent
        = "INTERFACE=" + interface.name.toUtf8() + "\nIFINDEX=" + QByteArray::number(interface.index) + '\n';
    // DEVTYPE is written only when set; with an empty devtype, the uevent holds just the INTERFACE
    // and IFINDEX lines.
    if (!interface.devtype.isEmpty()) {
        uevent += "DEVTYPE=" + interface.devtype.toUtf8() + '\n';
    }
    write(dir + QStringLiteral("uevent"), uevent);
    // The entries below are empty folders or fixed files: only their presence carries meaning, so
    // flags that are left false leave no trace in the tree.
    if (interface.device) {
        QDir(m_dir.path()).mkpath(dir + QStringLiteral("device"));
    }
    if (interface.wireless) {
        QDir(m_dir.path()).mkpath(dir + QStringLiteral("wireless"));
        QDir(m_dir.path()).mkpath(dir + QStringLiteral("phy80211"));
    }
    if (interface.tunFlags) {
        write(dir + QStringLiteral("tun_flags"), "0x1001\n");
    }
    if (interface.bridge) {
        QDir(m_dir.path()).mkpath(dir + QStringLiteral("bridge"));
    }
    if (interface.master) {
        QDir(m_dir.path()).mkpath(dir + QStringLiteral("master"));
    }
}

void FakeNetTree::addDefaultRoute(const QString& device, int metric)
{
    // A zero destination with a zero mask makes the line a default route. The columns follow the
    // header row written by the constructor.
    m_routes += device.toUtf8() + "\t00000000\t0100A8C0\t0003\t0\t0\t" + QByteArray::number(metric)
        + "\t00000000\t0\t0\t0\n";
    write(QStringLiteral("proc/net/route"), m_routes);
}
