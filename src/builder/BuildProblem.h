#pragma once

#include <QList>
#include <QString>

#include <exception>

class VultrError;

// A problem of the set-up flow as the set-up page shows it: the message, one button per action in
// this order, and what "Try Again" does. The fixed problems of the flow are made here, so that
// every text the user can meet lives in one place.
struct BuildProblem
{
    // What a button does.
    enum class Action {
        // Repeat as `retry` says.
        tryAgain,
        cancel,
        // The same as cancel: stop the build and delete its server.
        deleteServer,
        // The set-up page copies the build details; the builder does nothing.
        copyDetails,
        // The set-up page opens the provider's billing page; the builder does nothing.
        openBilling,
        // Back to the key entry.
        getAPIKey,
        // Back to the location choice with another location.
        tryAnotherLocation,
        // Close the page, keeping what was built.
        dismiss,
    };

    // What "Try Again" does.
    enum class Retry {
        // Go on with the saved build (or check the key again when none is saved).
        resume,
        // Discard the build's server and build again in the same location.
        rebuild,
        // Start again from the key check.
        restart,
        // Switch the tunnel back to the previous server.
        switchBack,
    };

    QString message;
    QList<Action> actions;
    Retry retry = Retry::resume;

    friend bool operator==(const BuildProblem&, const BuildProblem&) = default;

    // The text of a failure as the user reads it: a stopped stage's problem, or the text of a
    // UserError (a provider's message among them). Any other failure is an internal one: its
    // own text goes to the log and the user reads `generic`, the problem's general text.
    static QString describe(const std::exception_ptr& error, const QString& generic);

    // The general texts of the problems that show a failure's text.
    static const QString keyCheckFailedText;
    static const QString buildFailedText;
    static const QString activationFailedText;

    // --- key check and location choice ---
    // Any failure of the key check that is not about the key.
    static BuildProblem keyCheckFailed(const QString& message);
    static BuildProblem noLocationAvailable();

    // --- creating the server ---
    static BuildProblem installerMissing();
    static BuildProblem sshKeyFailed();
    static BuildProblem everyLocationFull();
    // A provider error during the build, by its kind.
    static BuildProblem forProviderError(const VultrError& error);
    // Any other failure during the build.
    static BuildProblem buildFailed(const QString& message);

    // --- start-up and install ---
    static BuildProblem startUpTooSlow();
    static BuildProblem serverUnreachable();
    // `reason` is shown as the installer gave it.
    static BuildProblem setupFailed(const QString& reason);
    static BuildProblem setupStalled();

    // --- test and activation ---
    static BuildProblem settingsUnreadable();
    static BuildProblem warpBlocking(bool canCancel);
    static BuildProblem otherVPNBlocking(const QString& name, bool canCancel);
    static BuildProblem unreachableHere(bool replacing);
    static BuildProblem activationFailed(const QString& message);
    static BuildProblem notWorkingHere();

    // --- close and switch back ---
    static BuildProblem serverStillThere();
    static BuildProblem switchBackRefused();
    static BuildProblem switchedBack();
};
