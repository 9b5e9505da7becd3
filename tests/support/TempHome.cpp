/*
 * Points HOME and four XDG folders into a temporary folder, saving each earlier value and putting
 * it back on destruction.
 */
#include "support/TempHome.h"

#include <QDir>
#include <QStandardPaths>

TempHome::TempHome()
{
    const QString root = m_dir.path();
    const QList<std::pair<QByteArray, QString>> vars = {
        { "HOME", root },
        { "XDG_CONFIG_HOME", root + QStringLiteral("/.config") },
        { "XDG_DATA_HOME", root + QStringLiteral("/.local/share") },
        { "XDG_CACHE_HOME", root + QStringLiteral("/.cache") },
        { "XDG_STATE_HOME", root + QStringLiteral("/.local/state") },
    };
    for (const auto& [name, value] : vars) {
        // An unset variable is saved as an empty optional, so that the destructor unsets it again
        // instead of leaving it set to an empty string.
        m_saved.append({ name,
            qEnvironmentVariableIsSet(name.constData()) ? std::optional<QByteArray>(qgetenv(name.constData()))
                                                        : std::nullopt });
        qputenv(name.constData(), value.toLocal8Bit());
    }
}

TempHome::~TempHome()
{
    // Each variable is restored to exactly what it held before: set to its old value, or unset.
    for (const auto& [name, value] : m_saved) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
}
