#pragma once

#include <QString>

// What the builder asks the provider to create.
struct NewInstance
{
    QString region;
    QString plan;
    qint64 osID = 0;
    QString label;
    QString sshKeyID;
    // The boot script's text; it is sent base64-encoded.
    QString userData;
    // A tag to attach; empty for none.
    QString tag;

    friend bool operator==(const NewInstance&, const NewInstance&) = default;
};
