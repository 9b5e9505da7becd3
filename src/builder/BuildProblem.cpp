/*
 * Makes every problem the set-up flow shows and turns a thrown failure into text the user can
 * read. describe rethrows the failure to sort it by type: a Stop's problem message or a
 * UserError's non-empty text reaches the user, while anything else is logged and replaced by the
 * caller's generic text. The factories fix each problem's buttons and its retry. Key-check and
 * no-location failures restart; slow start-up and failed or stalled setup rebuild; a refused
 * switch-back retries the switch; the rest resume.
 */
#include "builder/BuildProblem.h"

#include "builder/Stop.h"
#include "platform/UserError.h"
#include "provider/VultrError.h"

#include <QLoggingCategory>

using Action = BuildProblem::Action;
using Retry = BuildProblem::Retry;

namespace {

// Failures whose own text the user never sees are logged here.
Q_LOGGING_CATEGORY(lcProblem, "skerrow.builder.problem")

BuildProblem make(QString message, QList<Action> actions, Retry retry)
{
    return BuildProblem { std::move(message), std::move(actions), retry };
}

QList<Action> tryAgainOr(bool canCancel)
{
    // Cancel is offered only when the caller says the build can be cancelled at that point.
    return canCancel ? QList<Action> { Action::tryAgain, Action::cancel } : QList<Action> { Action::tryAgain };
}

} // namespace

const QString BuildProblem::keyCheckFailedText = QStringLiteral("Couldn't check the key with Vultr. Try again.");
const QString BuildProblem::buildFailedText = QStringLiteral("The server couldn't be set up. Try again.");
const QString BuildProblem::activationFailedText
    = QStringLiteral("The tunnel couldn't be switched on with the new server. Try again.");

QString BuildProblem::describe(const std::exception_ptr& error, const QString& generic)
{
    // A null pointer cannot be rethrown, so it is reported and answered with the generic text.
    if (!error) {
        qCWarning(lcProblem) << "a failure without an error";
        return generic;
    }
    try {
        std::rethrow_exception(error);
    } catch (const Stop& e) {
        return e.problem().message;
    } catch (const UserError& e) {
        // A UserError with empty text logs a warning and falls through to the generic text.
        if (!e.text().isEmpty()) {
            return e.text();
        }
        qCWarning(lcProblem) << "a user error without text";
    } catch (const std::exception& e) {
        qCWarning(lcProblem).noquote() << "internal failure:" << QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(lcProblem) << "a failure of unknown type";
    }
    return generic;
}

BuildProblem BuildProblem::keyCheckFailed(const QString& message)
{
    return make(message, { Action::tryAgain, Action::cancel }, Retry::restart);
}

BuildProblem BuildProblem::noLocationAvailable()
{
    return make(QStringLiteral("No location has servers available right now. Try again in a few minutes."),
        { Action::tryAgain, Action::cancel }, Retry::restart);
}

BuildProblem BuildProblem::installerMissing()
{
    return make(QStringLiteral("The app is missing its server installer. Please reinstall it."), { Action::cancel },
        Retry::resume);
}

BuildProblem BuildProblem::sshKeyFailed()
{
    return make(
        QStringLiteral("Couldn't create the app's SSH key."), { Action::tryAgain, Action::cancel }, Retry::resume);
}

BuildProblem BuildProblem::everyLocationFull()
{
    return make(QStringLiteral("Every location is full right now. Try again in a few minutes."),
        { Action::tryAgain, Action::cancel }, Retry::resume);
}

BuildProblem BuildProblem::forProviderError(const VultrError& error)
{
    QList<Action> actions;
    // There is no default case: a kind left out of these cases leaves the problem with no buttons.
    switch (error.kind()) {
    case VultrError::Kind::invalidKey:
    case VultrError::Kind::networkNotAllowed:
        actions = { Action::getAPIKey, Action::cancel };
        break;
    case VultrError::Kind::needsBilling:
        // Billing comes before Try Again, whose retry resumes the saved build.
        actions = { Action::openBilling, Action::tryAgain, Action::cancel };
        break;
    case VultrError::Kind::unreachable:
    case VultrError::Kind::regionFull:
    case VultrError::Kind::notFound:
    case VultrError::Kind::other:
        actions = { Action::tryAgain, Action::cancel };
        break;
    }
    // The provider's own message is shown, and every provider error resumes.
    return make(error.message(), actions, Retry::resume);
}

BuildProblem BuildProblem::buildFailed(const QString& message)
{
    return make(message, { Action::tryAgain, Action::cancel }, Retry::resume);
}

BuildProblem BuildProblem::startUpTooSlow()
{
    // Rebuild: Try Again discards the server that never started and builds again in the same
    // location.
    return make(QStringLiteral("Vultr is taking too long to start the server."), { Action::tryAgain, Action::cancel },
        Retry::rebuild);
}

BuildProblem BuildProblem::serverUnreachable()
{
    // Delete Server stands where Cancel would, since stopping means deleting the built server.
    return make(QStringLiteral("Your network can't reach the new server."), { Action::tryAgain, Action::deleteServer },
        Retry::resume);
}

BuildProblem BuildProblem::setupFailed(const QString& reason)
{
    // The installer's reason follows a fixed prefix, and Copy Details lets the page copy the build
    // details.
    return make(QStringLiteral("Setup failed: ") + reason, { Action::tryAgain, Action::copyDetails, Action::cancel },
        Retry::rebuild);
}

BuildProblem BuildProblem::setupStalled()
{
    return make(QStringLiteral("Setup stopped making progress."),
        { Action::tryAgain, Action::copyDetails, Action::cancel }, Retry::rebuild);
}

BuildProblem BuildProblem::settingsUnreadable()
{
    return make(QStringLiteral("Setup finished, but the app couldn't read the server's settings."),
        { Action::tryAgain, Action::cancel }, Retry::resume);
}

BuildProblem BuildProblem::warpBlocking(bool canCancel)
{
    return make(QStringLiteral("Cloudflare WARP is blocking the connection. Turn it off, then try again."),
        tryAgainOr(canCancel), Retry::resume);
}

BuildProblem BuildProblem::otherVPNBlocking(const QString& name, bool canCancel)
{
    return make(name + QStringLiteral(" is carrying all your traffic. Quit it, then try again."), tryAgainOr(canCancel),
        Retry::resume);
}

BuildProblem BuildProblem::unreachableHere(bool replacing)
{
    // When replacing, Dismiss takes Cancel's place and the message says the old server is still in
    // use.
    if (replacing) {
        return make(QStringLiteral("The new server isn't reachable from this network. You're still on the old one."),
            { Action::tryAnotherLocation, Action::dismiss }, Retry::resume);
    }
    return make(QStringLiteral("The server works, but not from this network."),
        { Action::tryAnotherLocation, Action::cancel }, Retry::resume);
}

BuildProblem BuildProblem::activationFailed(const QString& message)
{
    return make(message, { Action::tryAgain, Action::cancel }, Retry::resume);
}

BuildProblem BuildProblem::notWorkingHere()
{
    return make(QStringLiteral("Connected to the server, but it isn't working from this network."),
        { Action::tryAnotherLocation, Action::dismiss }, Retry::resume);
}

BuildProblem BuildProblem::serverStillThere()
{
    return make(
        QStringLiteral("Your new server is still there."), { Action::tryAgain, Action::deleteServer }, Retry::resume);
}

BuildProblem BuildProblem::switchBackRefused()
{
    // The only problem whose Try Again switches back, and it offers no other button.
    return make(QStringLiteral("The new server didn't work, and switching back wasn't allowed. Try again."),
        { Action::tryAgain }, Retry::switchBack);
}

BuildProblem BuildProblem::switchedBack()
{
    // Only Dismiss is offered, so no button reaches its resume retry.
    return make(
        QStringLiteral("The new server didn't work. You're still on the old one."), { Action::dismiss }, Retry::resume);
}
