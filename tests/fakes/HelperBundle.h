#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A bundle folder holding the helper's files the way an installed application ships them:
// share/skerrow with copies of the source tree's helper scripts, and libexec/skerrow/sing-box
// a copy of the stand-in engine (tests/fakes/bin/sing-box) with its digest file beside it, as the
// bundle's install writes it, unless made without an engine (then it has neither). Copies, as the
// install script takes no links; the folder is open to every user, like an installed
// application's.
class HelperBundle
{
public:
    enum class Engine { StandIn, None };

    explicit HelperBundle(Engine engine = Engine::StandIn);

    [[nodiscard]] bool isValid() const { return m_valid; }
    // A folder or file below the bundle's root folder; the root folder itself for "".
    [[nodiscard]] QString path(const QString& relative) const;
    // share/skerrow: the resource folder the application hands to the install script.
    [[nodiscard]] QString resources() const;
    // libexec/skerrow/sing-box, whether it exists or not.
    [[nodiscard]] QString engine() const;
    // libexec/skerrow/sing-box.sha256, whether it exists or not.
    [[nodiscard]] QString engineDigest() const;
    // Replaces the engine with `bytes` (mode 0755) and its digest file to match, as a newer
    // bundle would ship.
    bool setEngine(const QByteArray& bytes);

    // The helper's files copied into every bundle.
    static const QStringList files;

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};
