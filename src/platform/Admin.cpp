#include "platform/Admin.h"

#include "platform/Cancelled.h"
#include "platform/OnceSlot.h"

#include <QObject>
#include <QProcess>

#include <deque>

#include <unistd.h>

namespace {

// pkexec's exit status when the user dismissed the authentication dialog.
constexpr int dismissed = 126;

const QString noPkexec = QStringLiteral("Administrator rights can't be asked for: pkexec is missing.");

struct Outcome
{
    bool started = true;
    bool exited = false; // ended normally, not by a signal
    int code = -1;
    QString output;
};

// Starts `program` and gives how it ended. QProcess always reports either the end or a failure
// to start, so the wait needs no time limit of its own; a password prompt may rightly stay up
// for as long as the user takes.
QCoro::Task<Outcome> runProcess(QString program, QStringList arguments)
{
    auto slot = OnceSlot<Outcome>::make();
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(process, &QProcess::finished, process, [process, slot](int code, QProcess::ExitStatus status) {
        slot->offer(Outcome { true, status == QProcess::NormalExit, code, QString::fromUtf8(process->readAll()) });
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [slot](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            slot->offer(Outcome { false, false, -1, {} });
        }
    });
    process->start();
    Outcome outcome = co_await slot->wait();
    process->deleteLater();
    co_return outcome;
}

} // namespace

// Whose turn it is. Shared with every running call, so that a call outliving its Admin still
// hands the turn on.
struct Admin::Queue
{
    bool running = false;
    std::deque<std::shared_ptr<OnceSlot<bool>>> waiting;

    void handOn()
    {
        if (waiting.empty()) {
            running = false;
            return;
        }
        const auto next = waiting.front();
        waiting.pop_front();
        next->offer(true);
    }
};

const QString Admin::genericFailure = QStringLiteral("Admin command failed");

Admin::Admin(Options options)
    : m_options(std::move(options))
    , m_queue(std::make_shared<Queue>())
{
}

Admin::~Admin() = default;

Admin::Options Admin::liveOptions()
{
    Options options;
    options.alreadyRoot = ::geteuid() == 0;
    return options;
}

QString Admin::q(const QString& word)
{
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QCoro::Task<> Admin::run(QStringList command, QString prompt)
{
    // pkexec has no way to take a message of ours: its dialog shows the action's own text.
    Q_UNUSED(prompt);
    const Options options = m_options;
    const auto queue = m_queue;

    if (queue->running) {
        auto turn = OnceSlot<bool>::make();
        queue->waiting.push_back(turn);
        co_await turn->wait();
    } else {
        queue->running = true;
    }
    // Hands the turn on however this call ends, a throw included.
    struct Turn
    {
        std::shared_ptr<Queue> queue;
        ~Turn() { queue->handOn(); }
    } const turn { queue };

    if (command.isEmpty()) {
        throw Failure(genericFailure);
    }
    QString program = command.takeFirst();
    QStringList arguments = command;
    if (!options.alreadyRoot) {
        // Without a graphical agent pkexec would ask on a terminal nobody watches; it fails
        // instead, with its own message.
        arguments = QStringList { QStringLiteral("--disable-internal-agent"), program } + arguments;
        program = options.pkexec;
    }

    const Outcome outcome = co_await runProcess(program, arguments);
    if (!outcome.started) {
        throw Failure(options.alreadyRoot ? genericFailure : noPkexec);
    }
    if (outcome.exited && outcome.code == 0) {
        co_return;
    }
    // Only pkexec's own 126 means a dismissed prompt; a command run directly may exit with
    // any status.
    if (!options.alreadyRoot && outcome.exited && outcome.code == dismissed) {
        throw Cancelled();
    }
    const QString message = outcome.output.trimmed();
    throw Failure(message.isEmpty() ? genericFailure : message);
}
