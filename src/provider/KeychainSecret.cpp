#include "provider/KeychainSecret.h"

#include "platform/BuildInfo.h"
#include "platform/OnceSlot.h"
#include "provider/KeychainError.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QStringDecoder>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The secret service may put up an unlock prompt; the user gets time to answer it, but a
// service that never replies must not hold the caller forever.
constexpr auto jobLimit = 120s;
// A search never prompts; this is D-Bus's own default reply time.
constexpr auto searchLimit = 25s;

struct Outcome
{
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

// Runs one keyring job to its end. The caller is resumed from the event loop, never inside the
// job's own signal, and a job that outlives the limit finishes (and is freed) on its own.
QCoro::Task<Outcome> perform(QKeychain::Job* job)
{
    auto slot = OnceSlot<Outcome>::make();
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [slot](QKeychain::Job* done) {
        Outcome outcome { done->error(), {} };
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done); read && outcome.error == QKeychain::NoError) {
            outcome.data = read->binaryData();
        }
        slot->offer(std::move(outcome));
        done->deleteLater();
    });
    QTimer::singleShot(jobLimit, job, [slot] { slot->offer(Outcome {}); });
    job->start();
    co_return co_await slot->wait();
}

using Attributes = QMap<QString, QString>;

// Asks the secret service whether an item of ours exists, from its attributes alone: the
// service answers for locked items too, without an unlock prompt and without handing out the
// secret. None when no secret service answers on the session bus (another keyring backend, or
// none at all). The attributes are the ones QtKeychain gives the items it stores.
QCoro::Task<std::optional<bool>> searchSecretService(QString service, QString account)
{
    static const QMetaType registered = qDBusRegisterMetaType<Attributes>();
    Q_UNUSED(registered);

    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("SearchItems"));
    const Attributes attributes {
        { QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain") },
        { QStringLiteral("server"), service },
        { QStringLiteral("user"), account },
    };
    call << QVariant::fromValue(attributes);
    const QDBusMessage answer
        = co_await QDBusConnection::sessionBus().asyncCall(call, std::chrono::milliseconds(searchLimit).count());
    const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply(answer);
    if (reply.isError() || answer.arguments().size() != 2) {
        co_return std::nullopt;
    }
    co_return !reply.argumentAt<0>().isEmpty() || !reply.argumentAt<1>().isEmpty();
}

} // namespace

QString KeychainSecret::serviceFor(const BuildInfo& info)
{
    return info.applicationId + QStringLiteral(".vultr");
}

KeychainSecret::KeychainSecret(QString service, QString account)
    : m_service(std::move(service))
    , m_account(std::move(account))
{
}

QCoro::Task<std::optional<QString>> KeychainSecret::get()
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_account);
    const Outcome outcome = co_await perform(job);
    if (outcome.error != QKeychain::NoError) {
        co_return std::nullopt;
    }
    // A leading byte-order mark is part of the secret, not a hint to drop.
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString secret = decoder(outcome.data);
    if (decoder.hasError()) {
        co_return std::nullopt;
    }
    co_return secret;
}

QCoro::Task<> KeychainSecret::set(QString secret)
{
    // Copied before the first wait: nothing below touches `this` once suspended.
    const QString service = m_service;
    const QString account = m_account;

    auto* removal = new QKeychain::DeletePasswordJob(service);
    removal->setKey(account);
    co_await perform(removal);

    auto* write = new QKeychain::WritePasswordJob(service);
    write->setKey(account);
    write->setTextData(secret);
    const Outcome outcome = co_await perform(write);
    if (outcome.error != QKeychain::NoError) {
        throw KeychainError(outcome.error);
    }
}

QCoro::Task<> KeychainSecret::remove()
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(m_account);
    co_await perform(job);
}

QCoro::Task<bool> KeychainSecret::contains()
{
    const QString service = m_service;
    const QString account = m_account;
    const std::optional<bool> found = co_await searchSecretService(service, account);
    if (found == true) {
        co_return true;
    }
    // The search lists only items of the keyring library's own schema on the secret service;
    // before calling the key missing, ask the library itself, which also finds items that the
    // search does not (and is the only question there is without a secret service).
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    const Outcome outcome = co_await perform(job);
    co_return outcome.error != QKeychain::EntryNotFound;
}
