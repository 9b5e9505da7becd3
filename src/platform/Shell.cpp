#include "platform/Shell.h"

#include "platform/OnceSlot.h"
#include "platform/TimeLimit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// A tool asked to stop gets this long before it is killed.
constexpr auto terminateGrace = 1s;

// Ends a process whose answer is already decided, without waiting for it: a tool still running
// is asked to stop, killed if it lingers, and the object goes once the child has been reaped.
void dispose(QProcess* process)
{
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->terminate();
    QTimer::singleShot(terminateGrace, process, [process] { process->kill(); });
}

QCoro::Task<QString> run(QString path, QStringList arguments, CancelToken stop)
{
    auto slot = OnceSlot<QString>::make();
    // A tool still running when the application goes (asked to stop while quitting, or one that
    // ignores the request) goes with it, killed and reaped, and its process object with it.
    QCoreApplication* application = QCoreApplication::instance();
    const bool owned = application != nullptr && application->thread() == QThread::currentThread();
    auto* process = new QProcess(owned ? application : nullptr);
    if (owned) {
        QObject::connect(application, &QObject::destroyed, process, [process] {
            process->kill();
            process->waitForFinished(int(std::chrono::milliseconds(terminateGrace).count()));
        });
    }
    process->setProgram(path);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, slot](int, QProcess::ExitStatus status) {
        // Whatever the exit status: tools print their answer and may still exit non-zero.
        slot->offer(status == QProcess::NormalExit ? QString::fromUtf8(process->readAllStandardOutput()) : QString());
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [slot](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            slot->offer(QString());
        }
    });
    QObject context;
    stop.onCancel(&context, [slot] { slot->offer(QString()); });
    process->start(QIODevice::ReadOnly);
    QString answer = co_await slot->wait();
    dispose(process);
    co_return answer;
}

} // namespace

namespace Shell {

QCoro::Task<QString> output(
    QString path, QStringList arguments, std::chrono::milliseconds timeout, Clock& clock, CancelToken token)
{
    // The task is made in a statement of its own: g++ 12 destroys a temporary argument (here the
    // closure converted to std::function) twice when the call sits inside the co_await.
    auto limited = withTimeLimit<QString>(
        [path, arguments](CancelToken inner) { return run(path, arguments, inner); }, timeout, token, clock);
    const auto answer = co_await limited;
    co_return answer.value_or(QString());
}

bool isExecutable(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace Shell
