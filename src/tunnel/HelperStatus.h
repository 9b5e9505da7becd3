#pragma once

#include "tunnel/RouteMode.h"

#include <QString>

#include <optional>

class HelperPaths;

// One reading of the helper's "run/status": a state word ("running", "error", "stopped", or
// another word while the helper is busy), the mode the helper runs and a detail. The text is
// split at spaces into at most three fields; a line feed is an ordinary character, so
// "running smart\n" does not report smart (the helper always writes a detail after the mode).
struct HelperStatus
{
    QString word;
    std::optional<QString> mode;
    std::optional<QString> detail; // the rest of the text after the mode, untrimmed

    static HelperStatus parse(const QString& text);

    // "running" in exactly this mode.
    [[nodiscard]] bool runningIn(RouteMode mode) const;
    // The helper says "running" only once the sing-box it started holds the control API's port
    // itself; before that, or after an error, the port may be another program's.
    [[nodiscard]] bool isRunning() const { return word == QLatin1String("running"); }

    // The control API's bearer secret (trimmed), but only while the helper reports the tunnel
    // running: whatever else listens on the port must never be sent it. None when the helper
    // says anything else or the secret file cannot be read. Every use of the control API takes
    // its secret from here.
    static std::optional<QString> controlAPISecret(const HelperPaths& paths);
    [[nodiscard]] bool isError() const { return word == QLatin1String("error"); }
    // For an error: the trimmed detail, or "sing-box stopped" when the helper gave none.
    [[nodiscard]] QString errorMessage() const;

    friend bool operator==(const HelperStatus& a, const HelperStatus& b) = default;
};
