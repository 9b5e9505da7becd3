#pragma once

#include <QString>
#include <QTemporaryDir>

// A fake "/sys/class/net" and "/proc/net/route" under a temporary folder, for the interface
// classifier (NetworkInterfaces takes the folder as its root).
class FakeNetTree
{
public:
    struct Interface
    {
        QString name;
        int index = 1;
        // ARPHRD_*: 1 Ethernet (Wi-Fi too), 65534 none (tun, WireGuard), 772 loopback.
        int type = 1;
        // A bus device behind the interface: a real card.
        bool device = true;
        bool wireless = false;
        bool up = true;
        QString operstate = QStringLiteral("up");
        bool tunFlags = false;
        bool bridge = false;
        bool master = false;
        QString devtype;
    };

    FakeNetTree();

    [[nodiscard]] QString root() const { return m_dir.path(); }
    void add(const Interface& interface);
    // Adds a default route of the main table through `device`.
    void addDefaultRoute(const QString& device, int metric = 0);

private:
    void write(const QString& relative, const QByteArray& content);

    QTemporaryDir m_dir;
    QByteArray m_routes;
};
