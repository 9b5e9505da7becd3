#pragma once

#include <QString>

#include <ostream>

// A path's owner name and permission bits, and whether it is a link (which is not followed), for
// tests that check what a privileged script left behind.
struct FileMode
{
    QString owner;
    unsigned mode = 0;
    bool link = false;

    // The owner "<missing>" when nothing is there.
    static FileMode of(const QString& path);

    friend bool operator==(const FileMode&, const FileMode&) = default;
    friend void PrintTo(const FileMode& m, std::ostream* os)
    {
        *os << m.owner.toStdString() << " " << std::oct << m.mode << (m.link ? " link" : "");
    }
};
