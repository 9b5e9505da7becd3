/*
 * Runs a program to its end with its output channels merged, feeding it input and then closing its
 * standard input.
 */
#include "support/ProcessResult.h"

#include <QProcess>

ProcessResult runProcess(
    const QString& program, const QStringList& arguments, const QProcessEnvironment& env, const QByteArray& input)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        return {};
    }
    process.write(input);
    process.closeWriteChannel();
    // A run longer than a minute is killed and reaped, and the default code of -1 is returned with
    // no output.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A crash reports -1 instead of an exit code.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromLocal8Bit(process.readAll()) };
}
