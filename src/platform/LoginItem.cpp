/*
 * Reads, writes and removes one XDG autostart desktop entry at a file path fixed at construction.
 * enabled() reads at most 64 KiB of the file and looks up keys through entryValue, which only sees
 * the [Desktop Entry] group. setEnabled(true) writes a fixed entry whose Exec line comes from
 * execValue(m_program), and setEnabled(false) deletes the file. liveFile() and liveProgram() give
 * the path and program for the current user and the running executable, to pass to the
 * constructor.
 */
#include "platform/LoginItem.h"

#include "platform/Brand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// A key of the [Desktop Entry] group, without the locale forms; none when absent.
std::optional<QString> entryValue(const QByteArray& contents, const QString& key)
{
    // Each group header resets this flag, so a key that appears under a later group such as an
    // action group is never taken for the main entry's key.
    bool inEntry = false;
    std::optional<QString> value;
    for (const QByteArray& raw : contents.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // equals > 0 skips lines without '=' and lines that start with it; the exact match on the
        // trimmed key means "Hidden[de]=true" does not count as "Hidden".
        if (equals > 0 && line.left(equals).trimmed() == key) {
            // There is no break here, so when a key is repeated within the group its last value
            // wins.
            value = line.mid(equals + 1).trimmed();
        }
    }
    return value;
}

} // namespace

LoginItem::LoginItem(QString file, QString program)
    : m_file(std::move(file))
    , m_program(std::move(program))
{
}

QString LoginItem::liveFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/skerrow.desktop");
}

QString LoginItem::liveProgram()
{
    return QCoreApplication::applicationFilePath();
}

bool LoginItem::enabled() const
{
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // An entry is small; a huge file is not one of ours and is read no further than this.
    const QByteArray contents = file.read(64 * 1024);
    // Hidden=true switches the entry off whatever else the file says; with no GNOME key the lookup
    // gives none, which is not "false", so an entry holding only Type, Name and Exec counts as
    // enabled.
    if (entryValue(contents, QStringLiteral("Hidden")) == QLatin1String("true")) {
        return false;
    }
    return entryValue(contents, QStringLiteral("X-GNOME-Autostart-enabled")) != QLatin1String("false");
}

std::optional<QString> LoginItem::setEnabled(bool on)
{
    if (!on) {
        const QFileInfo info(m_file);
        // A symlink whose target is gone reports exists() as false, so isSymLink() is checked too
        // and such a link is still removed; when neither holds there is nothing to remove, which
        // counts as success.
        if (!info.exists() && !info.isSymLink()) {
            return std::nullopt;
        }
        QFile file(m_file);
        if (!file.remove()) {
            return file.errorString();
        }
        return std::nullopt;
    }

    // mkpath also succeeds when the autostart folder already exists, so it is safe to call on
    // every write.
    if (!QDir().mkpath(QFileInfo(m_file).absolutePath())) {
        return QStringLiteral("The folder %1 can't be created.").arg(QFileInfo(m_file).absolutePath());
    }
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "Exec=%2\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(Brand::name, execValue(m_program));
    // QSaveFile writes to a temporary file and only replaces the entry on commit(), so a failed or
    // short write leaves any previous entry unchanged.
    QSaveFile file(m_file);
    const QByteArray bytes = entry.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

QString LoginItem::execValue(const QString& program)
{
    // First the quoting of the Exec key: in double quotes, with " ` $ \ escaped by a backslash;
    // a literal % is written %%, as field codes begin with it.
    QString quoted;
    // For example, /opt/a"b/x%y becomes "/opt/a\"b/x%%y" after this loop and the surrounding
    // quotes.
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        } else if (c == QLatin1Char('%')) {
            quoted += QLatin1Char('%');
        }
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // Then the escapes of every string value, which a reader undoes first.
    QString value;
    // Backslashes written by the first pass are doubled here, so the example above is stored as
    // "/opt/a\\"b/x%%y". A reader's unescaping step turns that back into the quoted form.
    for (const QChar c : std::as_const(quoted)) {
        if (c == QLatin1Char('\\')) {
            value += QLatin1String("\\\\");
        } else if (c == QLatin1Char('\n')) {
            value += QLatin1String("\\n");
        } else if (c == QLatin1Char('\t')) {
            value += QLatin1String("\\t");
        } else if (c == QLatin1Char('\r')) {
            value += QLatin1String("\\r");
        } else {
            value += c;
        }
    }
    return value;
}
