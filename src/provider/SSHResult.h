#pragma once

#include <QString>

// The outcome of one remote command. Every way a command can end, time-outs and cancellation
// included, is one of these three; running a command never throws.
class SSHResult
{
public:
    enum class Kind {
        // ssh exited with status 0; the text is its standard output exactly as printed.
        Output,
        // The remote command exited with a status other than 0 and 255; the text is ssh's
        // standard error, trimmed.
        Failed,
        // No answer: ssh exited with 255, could not start, ran past its time limit, or the
        // caller gave up.
        Unreachable,
    };

    static SSHResult output(QString text);
    static SSHResult failed(QString error);
    static SSHResult unreachable();

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The output or the error text; empty for Unreachable.
    [[nodiscard]] const QString& text() const { return m_text; }

    [[nodiscard]] bool isOutput() const { return m_kind == Kind::Output; }
    [[nodiscard]] bool isFailed() const { return m_kind == Kind::Failed; }
    [[nodiscard]] bool isUnreachable() const { return m_kind == Kind::Unreachable; }

    friend bool operator==(const SSHResult& a, const SSHResult& b) = default;

private:
    SSHResult(Kind kind, QString text);

    Kind m_kind;
    QString m_text;
};
