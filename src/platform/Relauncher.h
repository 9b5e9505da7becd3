#pragma once

#include <QString>

// How the updater hands over to the copy it installed: the new program starts once this process
// has ended (the application allows one running copy), and this process ends.
class Relauncher
{
public:
    virtual ~Relauncher() = default;

    // Arranges for `program` to start after this process exits; false when that could not be
    // arranged.
    virtual bool startAfterExit(const QString& program) = 0;
    // Ends the application the way a user's Quit does.
    virtual void quit() = 0;
};
