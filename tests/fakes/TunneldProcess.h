#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The helper's tunneld.sh run for real, in the foreground, against a test's own helper folder,
// with short pauses. By default it runs from a folder laid out like the installed helper's "bin":
// copies of the source tree's tunneld.sh and client-config.jq beside the stand-in sing-box
// (tests/fakes/bin), which is the engine it runs. Each instance serves the control API on a free
// loopback port of its own, so tests may run side by side.
class TunneldProcess
{
public:
    struct Options
    {
        QString script; // tunneld.sh to run, with its engine beside it (default: a copy, see above)
        bool withSingBox = true; // false: the default copy has no engine beside it
        int retrySeconds = 3600; // a failed tunnel waits for a restart request unless lowered
        QString apiAddress; // default: a free loopback port
        bool builtInApiAddress = false; // leave the script's own address (for private namespaces)
        QStringList wrapper; // a program and arguments to run the script through
        QProcessEnvironment environment; // more variables (for example for the stand-in sing-box)
    };

    explicit TunneldProcess(QString helperDir);
    TunneldProcess(QString helperDir, Options options);
    ~TunneldProcess();
    TunneldProcess(const TunneldProcess&) = delete;
    TunneldProcess& operator=(const TunneldProcess&) = delete;

    // Starts the script; false when it could not be started.
    bool start();
    // Sends SIGTERM and waits for the script to end; returns its exit code (-1 when killed).
    int stop();
    [[nodiscard]] bool running() const;
    // The process id of the script (or of the wrapper it runs through).
    [[nodiscard]] qint64 pid() const { return m_process ? m_process->processId() : 0; }
    // Whatever the script and sing-box printed so far (for failure messages).
    [[nodiscard]] QString output() const;

    // What the stand-in sing-box recorded: "config.json", "starts", "pid"; and the stand-in
    // resolvectl: "resolvectl", one line per call.
    [[nodiscard]] QString recordFile(const QString& name) const;
    [[nodiscard]] QString apiAddress() const { return m_options.apiAddress; }
    // Lines of "starts": how often sing-box was started.
    [[nodiscard]] int singBoxStarts() const;
    // The process id of the sing-box that runs now, or 0.
    [[nodiscard]] qint64 singBoxPid() const;

    // The status file's text, or the empty text.
    [[nodiscard]] QString status() const;
    // Waits until the status file begins with `prefix`; false after `timeoutMs`.
    bool waitForStatus(const QString& prefix, int timeoutMs = 15000) const;

    // The system's own program folders, without the stand-ins.
    static QString systemPath();
    static QString fakesBin();
    static QString resource(const QString& name);
    // A file of the source tree, by its path from the top.
    static QString sourceFile(const QString& relative);
    // A loopback port that nothing listens on right now.
    static quint16 freePort();

private:
    QString m_helperDir;
    Options m_options;
    QTemporaryDir m_record;
    QTemporaryDir m_bin;
    std::unique_ptr<QProcess> m_process;
};
