#include "provider/KeychainSecret.h"

#include "platform/BuildInfo.h"
#include "platform/OnceSlot.h"
#include "provider/KeychainError.h"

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
        Outcome outcome{done->error(), {}};
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done); read && outcome.error == QKeychain::NoError) {
            outcome.data = read->binaryData();
        }
        slot->offer(std::move(outcome));
        done->deleteLater();
    });
    QTimer::singleShot(jobLimit, job, [slot] { slot->offer(Outcome{}); });
    job->start();
    co_return co_await slot->wait();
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
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_account);
    const Outcome outcome = co_await perform(job);
    co_return outcome.error != QKeychain::EntryNotFound;
}
