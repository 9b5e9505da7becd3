/*
 * Downloads a release archive into a private work folder beside the bundle and verifies its
 * Ed25519 signature over the saved bytes. It then unpacks it with tar and checks that the single
 * unpacked folder is an executable bundle of the same application with a higher build number,
 * before handing it to InstallLocation::putInPlace. Each step either continues or throws
 * InstallError with one of the fixed texts below. A scope guard removes the work folder on every
 * way out of install(), success included.
 */
#include "platform/UpdateInstaller.h"

#include "platform/BuildInfo.h"
#include "platform/Bundle.h"
#include "platform/Cancelled.h"
#include "platform/Download.h"
#include "platform/Ed25519.h"
#include "platform/InstallError.h"

#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QUuid>

#include <algorithm>
#include <filesystem>

using namespace std::chrono_literals;

const QString UpdateInstaller::unsignedText = QStringLiteral("The update has no signature, so it was not installed.");
const QString UpdateInstaller::badSignatureText
    = QStringLiteral("The update's signature doesn't match, so it was not installed. It may have been damaged or "
                     "changed on the way.");
const QString UpdateInstaller::unpackFailedText = QStringLiteral("The update couldn't be unpacked.");
const QString UpdateInstaller::noBundleText = QStringLiteral("The update doesn't hold the application.");
const QString UpdateInstaller::otherApplicationText
    = QStringLiteral("The update is for another application, so it was not installed.");
const QString UpdateInstaller::notNewerText
    = QStringLiteral("The update is not newer than the version you have, so it was not installed.");

namespace {

// Read, write and search for the owner only; the work folder and the unpack folder are created
// with these rights, so no other account can read or change what is downloaded before it is
// checked.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Whether the file at `path` is signed by `publicKey`. The signature covers the whole archive in
// one piece, so the file is mapped rather than read: its pages stay the file's, not the heap's.
bool signedBy(const QString& publicKey, const QString& signature, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = file.size();
    // An empty file is verified against an empty view without mapping, so the zero-length case
    // does not depend on map().
    if (size == 0) {
        return Ed25519::verify(publicKey, signature, QByteArrayView());
    }
    const uchar* mapped = file.map(0, size);
    // If mapping fails, the archive counts as unverified; it is not read some other way.
    if (mapped == nullptr) {
        return false;
    }
    const bool valid = Ed25519::verify(publicKey, signature, QByteArrayView(mapped, size));
    // The mapping is released before the result is returned; unmap() takes a non-const pointer.
    file.unmap(const_cast<uchar*>(mapped));
    return valid;
}

// Runs tar on the archive into `into`. Options from the archive never choose owners; the mode
// bits are kept, which the program inside needs.
QCoro::Task<bool> unpack(QString archive, QString into, CancelToken token)
{
    QProcess tar;
    // tar's output is thrown away; only its exit status decides success.
    tar.setStandardOutputFile(QProcess::nullDevice());
    tar.setStandardErrorFile(QProcess::nullDevice());
    tar.setProgram(QStringLiteral("tar"));
    tar.setArguments({ QStringLiteral("--extract"), QStringLiteral("--file"), archive, QStringLiteral("--directory"),
        into, QStringLiteral("--no-same-owner") });
    // The cancel callback refers to the locals tar and cancelled, so it is given this local object
    // as its context, which binds it to this frame's lifetime.
    QObject context;
    bool cancelled = false;
    token.onCancel(&context, [&tar, &cancelled] {
        cancelled = true;
        tar.kill();
    });
    // False only when tar could not be started at all.
    const bool started = co_await qCoro(tar).start();
    if (!started) {
        co_return false;
    }
    // tar may already have ended, or been killed by a cancel, before this point, so the wait
    // happens only while it still runs; -1ms means no time limit.
    if (tar.state() != QProcess::NotRunning) {
        co_await qCoro(tar).waitForFinished(-1ms);
    }
    // A kill from cancelling ends tar abnormally; checking the flag first makes that surface as
    // Cancelled rather than as a failed unpack.
    if (cancelled) {
        throw Cancelled();
    }
    co_return tar.exitStatus() == QProcess::NormalExit&& tar.exitCode() == 0;
}

void removeTree(const QString& path)
{
    std::error_code ignored;
    // Errors are swallowed: this runs from a scope guard, where cleanup is best effort and must
    // not throw.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

} // namespace

QCoro::Task<> UpdateInstaller::install(QNetworkAccessManager* access, Clock& clock, Download::Limits limits,
    AppcastItem item, Target target, InstallLocation::Trash trash, InstallLocation::Replace replace, CancelToken token)
{
    // Refused before anything is downloaded.
    if (item.signature.isEmpty()) {
        throw InstallError(unsignedText);
    }
    // The signature must decode to 64 bytes, the length of an Ed25519 signature; a malformed one
    // is refused here, before the download.
    if (!Ed25519::decode(item.signature, 64)) {
        throw InstallError(badSignatureText);
    }
    // A stated length can only lower the cap: a stated 40 MB against 512 MB gives 40 MB, while a
    // stated 1 GB leaves it at 512 MB.
    if (item.length) {
        limits.maxBytes = std::min(*item.length, limits.maxBytes);
    }

    // Beside the bundle, so the swap is a rename on one file system; hidden, private from the
    // start, and named so that the next move or update clears it when this one is cut short.
    const QFileInfo bundleInfo(QDir::cleanPath(target.bundle));
    const QString folder = bundleInfo.absolutePath();
    const QString dest = bundleInfo.absoluteFilePath();
    // Work folders left by earlier attempts that were cut short are cleared before a new one is
    // made.
    InstallLocation::removeLeftovers(folder, bundleInfo.fileName());
    // The leftover prefix for the bundle's name, then "update-" and an upper-case UUID: each
    // attempt gets a fresh name, and removeLeftovers can still find it later.
    const QString work = folder + QLatin1Char('/') + InstallLocation::leftoverPrefix(bundleInfo.fileName())
        + QStringLiteral("update-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString unpacked = work + QStringLiteral("/unpacked");
    const QString archivePath = work + QStringLiteral("/archive");
    // Created already private; failing here, for example without write access beside the bundle,
    // counts as an unpack failure.
    if (!QDir().mkdir(work, ownerOnly)) {
        throw InstallError(unpackFailedText);
    }
    // From here on, every way out (refusal, cancel or success) deletes the work folder and
    // whatever is still in it.
    const auto cleanUp = qScopeGuard([work] { removeTree(work); });

    QFile archive(archivePath);
    // NewOnly fails if the file already exists, so the download never writes into a file that was
    // placed there beforehand.
    if (!archive.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw InstallError(unpackFailedText);
    }
    try {
        co_await Download::save(access, clock, item.url, limits, &archive, token);
    } catch (const Download::Failed& failed) {
        // The download's own message is kept, but callers only ever see InstallError.
        throw InstallError(failed.message());
    }
    // Closed first, so that everything written is flushed and the bytes mapped are exactly the
    // bytes saved.
    archive.close();
    // Checked on the file on disk, the same bytes tar reads next.
    if (!signedBy(target.publicKey, item.signature, archivePath)) {
        throw InstallError(badSignatureText);
    }

    if (!QDir().mkdir(unpacked, ownerOnly)) {
        throw InstallError(unpackFailedText);
    }
    if (!co_await unpack(archivePath, unpacked, token)) {
        throw InstallError(unpackFailedText);
    }
    // The archive's space is freed once it is unpacked; the guard would remove it anyway.
    QFile::remove(archivePath);

    // Hidden and system entries count too, so a stray dot file beside the folder makes the archive
    // hold more than one entry and be refused.
    const QStringList entries
        = QDir(unpacked).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QString fresh = entries.size() == 1 ? unpacked + QLatin1Char('/') + entries.first() : QString();
    const QFileInfo freshInfo(fresh);
    // The one entry must be a real folder, not a link to one, and the program Bundle::program
    // names inside it must be executable.
    if (fresh.isEmpty() || freshInfo.isSymLink() || !freshInfo.isDir()
        || !QFileInfo(Bundle::program(fresh)).isExecutable()) {
        throw InstallError(noBundleText);
    }
    // The identity is read from the unpacked bundle itself, not taken from the feed item.
    const auto identity = BuildInfo::ofBundle(fresh);
    if (!identity || identity->applicationId != target.applicationId) {
        throw InstallError(otherApplicationText);
    }
    // A bundle with no build number is refused; with no known current build the comparison is
    // against 0; an equal build number is refused, as it is not newer.
    if (!identity->buildNumber || *identity->buildNumber <= target.buildNumber.value_or(0)) {
        throw InstallError(notNewerText);
    }
    // A last check of the token before the swap; after this line the token is not consulted again.
    token.throwIfCancelled();
    InstallLocation::putInPlace(fresh, dest, trash, replace);
}
