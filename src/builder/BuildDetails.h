#pragma once

#include "builder/BuildJob.h"
#include "platform/CancelToken.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class SSHRunner;

// The text behind a problem's "Copy Details": a short summary of the build and the end of the
// server's install log, for a support request. It goes to the clipboard, so every log line that
// could hold a secret of the server is left out, and so is every PEM block whole (a key's body
// lines carry none of the marking words).
namespace BuildDetails {

// Reads the end of the install log.
inline const QString logCommand = QStringLiteral("tail -n 50 /var/log/skerrow-install.log");

// The summary, then the kept log lines when the server answered. Reads the log only when the
// job has an address; an SSH failure leaves just the summary. Never throws.
QCoro::Task<QString> collect(std::optional<BuildJob> job, std::shared_ptr<SSHRunner> ssh, CancelToken token);

// The three summary lines: product, location and stage ("–" for each without a job).
QStringList summary(const std::optional<BuildJob>& job);

// The log's non-empty lines that can go to the clipboard, unchanged and in order.
QStringList keptLines(const QString& log);

} // namespace BuildDetails
