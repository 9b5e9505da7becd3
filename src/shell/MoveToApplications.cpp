/*
 * Offers, at start-up, to put a release bundle that sits outside the Applications folders into
 * one, or to open a copy already there when InstallLocation decides from the two versions that the
 * existing one should open. run() walks the whole exchange: it looks for an existing copy by
 * bundle file name, asks through alert(), moves through InstallLocation with the desktop's trash,
 * starts the result through open(), and reports a launch that did not start through failed(). A
 * ticked "Don't ask again" box is stored under dontAskKey, and every later run() then stops at its
 * first check.
 */
#include "shell/MoveToApplications.h"

#include "platform/Brand.h"
#include "platform/Dialogs.h"
#include "platform/InstallError.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFileInfo>

const QString MoveToApplications::dontAskKey = QStringLiteral("dontAskToMoveToApplications");
const QString MoveToApplications::dontAskText = QStringLiteral("Don't ask again");
const QString MoveToApplications::openExistingText
    = QStringLiteral("That copy is this version or newer. Open it instead of this one.");
const QString MoveToApplications::openExistingButton = QStringLiteral("Open That Copy");
const QString MoveToApplications::notNowButton = QStringLiteral("Not Now");
const QString MoveToApplications::moveButton = QStringLiteral("Move to Applications");
const QString MoveToApplications::couldNotOpenText = QStringLiteral("Open it from your Applications folder.");
const QString MoveToApplications::okButton = QStringLiteral("OK");

QString MoveToApplications::openExistingTitle()
{
    return Brand::name + QStringLiteral(" is already in your Applications folder");
}

QString MoveToApplications::moveTitle()
{
    return QStringLiteral("Move ") + Brand::name + QStringLiteral(" to your Applications folder?");
}

QString MoveToApplications::moveText()
{
    return Brand::name + QStringLiteral(" needs to be in Applications to update itself and open at login.");
}

QString MoveToApplications::couldNotMoveTitle()
{
    return QStringLiteral("Couldn't move ") + Brand::name;
}

QString MoveToApplications::couldNotMoveText()
{
    return QStringLiteral("Drag ") + Brand::name
        + QStringLiteral(" into your Applications folder yourself, then open it from there.");
}

QString MoveToApplications::couldNotOpenTitle()
{
    return Brand::name + QStringLiteral(" couldn't open from Applications");
}

MoveToApplications::MoveToApplications(Config config, Settings& settings, Dialogs& dialogs, Desktop& desktop)
    : m_config(std::move(config))
    , m_settings(settings)
    , m_dialogs(dialogs)
    , m_desktop(desktop)
{
}

bool MoveToApplications::run()
{
    using namespace InstallLocation;
    // Non-release builds, and users who ticked the box once, never see the offer; false lets the
    // launch go on.
    if (!m_config.isRelease || m_settings.boolean(dontAskKey)) {
        return false;
    }
    // cleanPath drops trailing slashes and "." parts, so location() and fileName() both see one
    // form of the path.
    const QString bundle = QDir::cleanPath(m_config.bundle);
    const QStringList& folders = m_config.applicationsFolders;
    const Where where = location(bundle, folders);
    if (where == Where::Applications) {
        return false;
    }
    const QString name = QFileInfo(bundle).fileName();
    std::optional<QString> existing;
    // Only the first folder that already holds a bundle of the same file name counts, and the
    // folders are tried in their configured order: the system's before the user's.
    for (const QString& folder : folders) {
        const QString candidate = QDir::cleanPath(folder) + QLatin1Char('/') + name;
        if (QFileInfo::exists(candidate)) {
            existing = candidate;
            break;
        }
    }

    m_desktop.activate();

    // Without an existing copy, or when the decision is anything but OpenExisting, the code falls
    // through to the move offer and moves into the existing copy's folder.
    if (existing && decide(bundleVersion(bundle), bundleVersion(*existing)) == Decision::OpenExisting) {
        // Any answer but the first button counts as "Not Now", including -1 for an alert closed
        // without a button.
        if (alert(openExistingTitle(), openExistingText, { openExistingButton, notNowButton }) != 0) {
            return false;
        }
        const bool ok = open(*existing);
        if (!ok) {
            failed(*existing);
        }
        // true makes the caller end this process, since the other copy now runs; false when it did
        // not start, after the user was told.
        return ok;
    }

    if (alert(moveTitle(), moveText(), { moveButton, notNowButton }) != 0) {
        return false;
    }
    // Only reached after the user chose to move.
    m_desktop.quitOtherCopies();
    // With an existing copy the move goes into its folder; otherwise targetFolder chooses between
    // the system folder (index 0) and the user's (index 1), and value() gives an empty string for
    // an index the list does not have.
    const QString folder
        = existing ? QFileInfo(*existing).absolutePath() : targetFolder(folders.value(0), folders.value(1));
    QString moved;
    try {
        moved = move(
            bundle, folder, [this](const QString& path) { return m_desktop.trash(path); }, m_config.replace);
    } catch (const InstallError&) {
        // After a failed move the alert and the opened target folder leave the user to drag the
        // bundle in by hand; false lets this copy go on starting.
        alert(couldNotMoveTitle(), couldNotMoveText(), { okButton });
        m_desktop.openFolder(folder);
        return false;
    }
    // This copy stays where it is until the moved one runs: if that one cannot start, the user
    // still has a working copy and all of its files.
    if (!open(moved)) {
        failed(moved);
        return false;
    }
    // By this point the moved copy has started, so this copy can go; true tells the caller to end.
    removeSource(bundle, moved, where, [this](const QString& path) { return m_desktop.trash(path); });
    return true;
}

int MoveToApplications::alert(const QString& title, const QString& text, const QStringList& buttons)
{
    Dialogs::Alert alert { title, text, buttons, std::nullopt };
    // One-button alerts (the failure notices) carry no box, so pressing OK there never switches
    // the offer off.
    if (buttons.size() > 1) {
        alert.suppressionText = dontAskText;
    }
    const Dialogs::Answer answer = m_dialogs.alert(alert);
    // Checking suppressionText as well ignores a suppressed flag from an alert that showed no box.
    if (alert.suppressionText && answer.suppressed) {
        m_settings.setBoolean(dontAskKey, true);
    }
    return answer.button;
}

bool MoveToApplications::open(const QString& bundle)
{
    return m_desktop.launch(bundle);
}

void MoveToApplications::failed(const QString& bundle)
{
    // A one-button alert, so it has no "Don't ask again" box; revealing the bundle lets the user
    // start it by hand.
    alert(couldNotOpenTitle(), couldNotOpenText, { okButton });
    m_desktop.reveal(bundle);
}
