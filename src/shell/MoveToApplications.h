#pragma once

#include "platform/InstallLocation.h"

#include <QString>
#include <QStringList>

class Dialogs;
class Settings;

// Before the application starts, a release copy that is not in an Applications folder offers to
// move itself there (or, when a copy at least as new is there already, to open that one). On
// yes it asks other running copies to quit, copies itself into place, starts the moved copy, and
// only once that copy has started puts itself in the trash and tells the caller to end.
class MoveToApplications
{
public:
    // What the move needs of the desktop; the live form is SessionDesktop.
    class Desktop
    {
    public:
        virtual ~Desktop() = default;

        // Brings this application to the front, so that its alerts come to the front.
        virtual void activate() = 0;
        // Starts the program of the bundle at `bundle` as a new process; true when it started.
        virtual bool launch(const QString& bundle) = 0;
        // Shows `path` selected in a file-manager window.
        virtual void reveal(const QString& path) = 0;
        virtual void openFolder(const QString& folder) = 0;
        // Asks other running copies of the application to quit, and waits a little for them.
        virtual void quitOtherCopies() = 0;
        virtual bool trash(const QString& path) = 0;
    };

    struct Config
    {
        // The running bundle.
        QString bundle;
        // A release build (its update key is set) is the only kind that offers the move.
        bool isRelease = false;
        // The Applications folders: the system's first, then the user's.
        QStringList applicationsFolders = InstallLocation::applicationsFolders();
        // Stands in for the replace step in tests; none is the real one.
        InstallLocation::Replace replace;
    };

    MoveToApplications(Config config, Settings& settings, Dialogs& dialogs, Desktop& desktop);

    // true: another copy was opened and this process must end now; false: go on starting.
    bool run();

    static const QString dontAskKey; // "dontAskToMoveToApplications"
    static const QString dontAskText; // "Don't ask again"

    // The alerts' words.
    static QString openExistingTitle();
    static const QString openExistingText;
    static const QString openExistingButton; // "Open That Copy"
    static const QString notNowButton; // "Not Now"
    static QString moveTitle();
    static QString moveText();
    static const QString moveButton; // "Move to Applications"
    static QString couldNotMoveTitle();
    static QString couldNotMoveText();
    static QString couldNotOpenTitle();
    static const QString couldNotOpenText;
    static const QString okButton; // "OK"

private:
    // The modal alert; with more than one button it carries the "Don't ask again" box, and a
    // ticked box switches the offer off whichever button was pressed. The index of the button
    // pressed, -1 when the alert was closed without one.
    int alert(const QString& title, const QString& text, const QStringList& buttons);
    bool open(const QString& bundle);
    void failed(const QString& bundle);

    Config m_config;
    Settings& m_settings;
    Dialogs& m_dialogs;
    Desktop& m_desktop;
};
