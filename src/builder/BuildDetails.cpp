/*
 * Builds the Copy Details text: three summary lines, then, when a job has an address, the install
 * log's lines as filtered by keptLines. The filter drops every line inside or bounding a PEM block
 * and every line holding a marking word.
 */
#include "builder/BuildDetails.h"

#include "platform/Brand.h"
#include "provider/SSHRunner.h"

namespace BuildDetails {

namespace {

const QString none = QStringLiteral("\u2013");
const QString pemBegin = QStringLiteral("-----BEGIN");
const QString pemEnd = QStringLiteral("-----END");

bool marksSecret(const QString& line)
{
    // Matched case-insensitively anywhere in the line, so "Server_UUID=" is dropped as well as
    // "uuid:".
    static const char* const words[] = { "password", "private", "uuid", "secret", "obfs", "short_id" };
    const QString lower = line.toLower();
    for (const char* word : words) {
        if (lower.contains(QLatin1String(word))) {
            return true;
        }
    }
    return false;
}

} // namespace

QStringList summary(const std::optional<BuildJob>& job)
{
    return { Brand::name + QStringLiteral(" server setup"),
        QStringLiteral("Location: ") + (job ? job->region.city : none),
        QStringLiteral("Stage: ") + (job ? job->stage.title() : none) };
}

QStringList keptLines(const QString& log)
{
    QStringList kept;
    bool inBlock = false;
    bool blockSeen = false;
    for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The last BEGIN on a line counts; an END after it on the same line leaves the block
        // closed.
        const qsizetype begin = line.lastIndexOf(pemBegin);
        if (begin >= 0) {
            // A block may open and close on one line (a PEM text printed with escaped breaks).
            inBlock = line.indexOf(pemEnd, begin) < 0;
            blockSeen = true;
            continue;
        }
        if (inBlock) {
            inBlock = !line.contains(pemEnd);
            continue;
        }
        if (line.contains(pemEnd)) {
            // The log's end was cut inside a block: every line before this one is its body.
            if (!blockSeen) {
                // Only for an END before any BEGIN: the lines kept so far were that block's body,
                // so they go.
                kept.clear();
            }
            blockSeen = true;
            continue;
        }
        if (!marksSecret(line)) {
            kept.append(line);
        }
    }
    return kept;
}

QCoro::Task<QString> collect(std::optional<BuildJob> job, std::shared_ptr<SSHRunner> ssh, CancelToken token)
{
    QStringList lines = summary(job);
    if (job && job->ip) {
        auto reading = ssh->run(logCommand, *job->ip, token);
        const SSHResult result = co_await reading;
        // Any other result, an SSH failure included, leaves just the summary.
        if (result.isOutput()) {
            lines += keptLines(result.text());
        }
    }
    co_return lines.join(QLatin1Char('\n'));
}

} // namespace BuildDetails
