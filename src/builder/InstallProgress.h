#pragma once

#include <QString>

#include <optional>

// One reading of the server installer's progress file. The file comes from the new server, so
// any text must parse to something; whatever is not one of the three forms is no progress.
struct InstallProgress
{
    enum class Kind {
        // Nothing to go by: an empty or missing file, or text of no known form.
        none,
        // "N/M label": step N of the installer's own count M, which is not read.
        step,
        // "done": the installer finished and its profile is in place.
        done,
        // "failed:" and a reason.
        failed,
    };

    // Reads the progress file over SSH. A missing file gives an empty successful output, so any
    // answer at all shows that the server is up.
    static inline const QString readCommand = QStringLiteral("cat /etc/tunnel/progress 2>/dev/null || true");

    Kind kind = Kind::none;
    // For a step: the whole decimal number before the first "/", which may be any 64-bit value.
    qint64 step = 0;
    // For a step: the text after the first space, if there is one.
    std::optional<QString> label;
    // For a failure: the text after "failed:", without surrounding spaces and tabs.
    QString reason;

    // `output` is taken without its surrounding white space and line breaks.
    static InstallProgress parse(const QString& output);

    friend bool operator==(const InstallProgress&, const InstallProgress&) = default;
};
