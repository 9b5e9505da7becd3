#pragma once

#include <QMap>
#include <QString>

#include <optional>

// Application bundles made on disk for tests of moving and updating: the program (a small shell
// script), the identity file, a relative link, a private file and an empty folder, so that a
// copy that loses a link, a mode bit or a file is caught.
namespace TestBundle {

struct Identity
{
    QString applicationId = QStringLiteral("app.skerrow.Skerrow");
    // Written as a JSON number; none leaves the member out.
    std::optional<qint64> buildNumber = 1;
    QString version = QStringLiteral("1.0");
    // A marker the program prints, so two copies differ in content as well.
    QString marker = QStringLiteral("one");
};

// Makes the bundle folder `dir` (and its parents); false when it could not.
bool make(const QString& dir, const Identity& identity = {});

// Every entry under `dir` by relative path: its type, mode bits and content or link target. Two
// equal snapshots are byte-identical trees.
QMap<QString, QString> snapshot(const QString& dir);

} // namespace TestBundle
