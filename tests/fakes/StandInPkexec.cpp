/*
 * Each environment variable this object changes is saved once, with its earlier value or its
 * absence, before the first change, and the destructor puts every saved one back. The constructor
 * puts the fakes' bin folder ahead of PATH, points FAKE_PKEXEC_LOG at a "calls" file in the
 * temporary folder and clears any exit code left from before. calls() reads that file back, one
 * JSON array of strings per line.
 */
#include "fakes/StandInPkexec.h"

#include "fakes/TunneldProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

StandInPkexec::StandInPkexec()
{
    save("PATH");
    save("FAKE_PKEXEC_LOG");
    save("FAKE_PKEXEC_EXIT");
    qputenv("PATH", (TunneldProcess::fakesBin() + QLatin1Char(':')).toLocal8Bit() + qgetenv("PATH"));
    qputenv("FAKE_PKEXEC_LOG", m_dir.filePath(QStringLiteral("calls")).toLocal8Bit());
    qunsetenv("FAKE_PKEXEC_EXIT");
}

StandInPkexec::~StandInPkexec()
{
    // Each name appears once in m_saved, so this restores exactly the values seen before this
    // object first changed them.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->second) {
            qputenv(it->first.constData(), *it->second);
        } else {
            qunsetenv(it->first.constData());
        }
    }
}

void StandInPkexec::save(const QByteArray& name)
{
    // A name already saved keeps its first value: calling setEnv twice on one variable still
    // restores what it held before the object.
    for (const auto& saved : std::as_const(m_saved)) {
        if (saved.first == name) {
            return;
        }
    }
    // An unset variable is saved as nullopt rather than an empty value, so the destructor unsets
    // it instead of leaving it set and empty.
    m_saved.append({ name,
        qEnvironmentVariableIsSet(name.constData()) ? std::optional<QByteArray>(qgetenv(name.constData()))
                                                    : std::nullopt });
}

void StandInPkexec::exitWith(std::optional<int> code)
{
    if (code) {
        qputenv("FAKE_PKEXEC_EXIT", QByteArray::number(*code));
    } else {
        qunsetenv("FAKE_PKEXEC_EXIT");
    }
}

void StandInPkexec::setEnv(const QByteArray& name, const QString& value)
{
    save(name);
    qputenv(name.constData(), value.toLocal8Bit());
}

QList<QStringList> StandInPkexec::calls() const
{
    QFile file(m_dir.filePath(QStringLiteral("calls")));
    QList<QStringList> calls;
    if (!file.open(QIODevice::ReadOnly)) {
        return calls;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        QStringList call;
        // A line that is not a JSON array still counts as a call, with no arguments.
        for (const auto& value : QJsonDocument::fromJson(line).array()) {
            call.append(value.toString());
        }
        calls.append(call);
    }
    return calls;
}
