#include "builder/BuildProblem.h"

#include "builder/Stop.h"
#include "provider/VultrError.h"

using Action = BuildProblem::Action;
using Retry = BuildProblem::Retry;

namespace {

// Only for a failure that carries no text at all.
const QString unknownFailure = QStringLiteral("Something went wrong. Try again.");

BuildProblem make(QString message, QList<Action> actions, Retry retry)
{
    return BuildProblem { std::move(message), std::move(actions), retry };
}

QList<Action> tryAgainOr(bool canCancel)
{
    return canCancel ? QList<Action> { Action::tryAgain, Action::cancel } : QList<Action> { Action::tryAgain };
}

} // namespace

QString BuildProblem::describe(const std::exception_ptr& error)
{
    if (!error) {
        return unknownFailure;
    }
    try {
        std::rethrow_exception(error);
    } catch (const VultrError& e) {
        return e.message();
    } catch (const Stop& e) {
        return e.problem().message;
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? unknownFailure : text;
    } catch (...) {
    }
    return unknownFailure;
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
    switch (error.kind()) {
    case VultrError::Kind::invalidKey:
    case VultrError::Kind::networkNotAllowed:
        actions = { Action::getAPIKey, Action::cancel };
        break;
    case VultrError::Kind::needsBilling:
        actions = { Action::openBilling, Action::tryAgain, Action::cancel };
        break;
    case VultrError::Kind::unreachable:
    case VultrError::Kind::regionFull:
    case VultrError::Kind::notFound:
    case VultrError::Kind::other:
        actions = { Action::tryAgain, Action::cancel };
        break;
    }
    return make(error.message(), actions, Retry::resume);
}

BuildProblem BuildProblem::buildFailed(const QString& message)
{
    return make(message, { Action::tryAgain, Action::cancel }, Retry::resume);
}

BuildProblem BuildProblem::startUpTooSlow()
{
    return make(QStringLiteral("Vultr is taking too long to start the server."), { Action::tryAgain, Action::cancel },
        Retry::rebuild);
}

BuildProblem BuildProblem::serverUnreachable()
{
    return make(QStringLiteral("Your network can't reach the new server."), { Action::tryAgain, Action::deleteServer },
        Retry::resume);
}

BuildProblem BuildProblem::setupFailed(const QString& reason)
{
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
    return make(QStringLiteral("The new server didn't work, and switching back wasn't allowed. Try again."),
        { Action::tryAgain }, Retry::switchBack);
}

BuildProblem BuildProblem::switchedBack()
{
    return make(
        QStringLiteral("The new server didn't work. You're still on the old one."), { Action::dismiss }, Retry::resume);
}
