#include "fakes/HelperBundle.h"

#include "fakes/TunneldProcess.h"
#include "tunnel/HelperFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

bool copyExecutable(const QString& from, const QString& to, bool executable)
{
    // Any earlier file is removed first, since QFile::copy does not overwrite an existing target.
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        return false;
    }
    // Names ending in .sh get 0755 and the rest 0644, set outright rather than kept from the
    // source.
    return ::chmod(QFile::encodeName(to).constData(), executable ? 0755 : 0644) == 0;
}

// The digest file the bundle's install writes beside the engine it put in.
bool writeDigest(const QString& engine, const QString& digest)
{
    QFile file(engine);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        return false;
    }
    QFile out(digest);
    // The digest is the file's SHA-256 in lowercase hex, followed by a newline.
    const QByteArray line = hash.result().toHex() + '\n';
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(line) == line.size()
        && ::chmod(QFile::encodeName(digest).constData(), 0644) == 0;
}

} // namespace

const QStringList HelperBundle::files { QStringLiteral("install-helper.sh"), QStringLiteral("uninstall-helper.sh"),
    QStringLiteral("tunneld.sh"), QStringLiteral("client-config.jq"), QStringLiteral("skerrow-helper.service") };

HelperBundle::HelperBundle(Engine engine)
{
    const QString share = resources();
    // this->engine() is the path method, since the parameter named engine hides it.
    const QString libexec = QFileInfo(this->engine()).path();
    m_valid = m_dir.isValid() && QDir().mkpath(share) && QDir().mkpath(libexec);
    // Set whatever the umask: the install takes nothing from a folder others may write to.
    for (const QString& folder : { m_dir.path(), m_dir.filePath(QStringLiteral("share")), share,
             m_dir.filePath(QStringLiteral("libexec")), libexec }) {
        m_valid = m_valid && ::chmod(QFile::encodeName(folder).constData(), 0755) == 0;
    }
    for (const QString& name : files) {
        m_valid = m_valid
            && copyExecutable(
                TunneldProcess::resource(name), share + QLatin1Char('/') + name, name.endsWith(QLatin1String(".sh")));
    }
    if (engine == Engine::StandIn) {
        m_valid = m_valid
            && copyExecutable(TunneldProcess::fakesBin() + QStringLiteral("/sing-box"), this->engine(), true)
            && writeDigest(this->engine(), engineDigest());
    }
}

QString HelperBundle::path(const QString& relative) const
{
    return QDir::cleanPath(m_dir.filePath(relative));
}

QString HelperBundle::resources() const
{
    return m_dir.filePath(QStringLiteral("share/skerrow"));
}

QString HelperBundle::engine() const
{
    return m_dir.filePath(QStringLiteral("libexec/skerrow/sing-box"));
}

QString HelperBundle::engineDigest() const
{
    return HelperFiles::engineDigest(resources());
}

bool HelperBundle::setEngine(const QByteArray& bytes)
{
    // Any previous engine is removed before writing. A short write returns false and leaves the
    // old digest file in place; on success the mode is set to 0755 and the digest rewritten.
    QFile::remove(engine());
    QFile file(engine());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return false;
    }
    file.close();
    return ::chmod(QFile::encodeName(engine()).constData(), 0755) == 0 && writeDigest(engine(), engineDigest());
}
