/*
 * Turns a SettingsState into the ordered lines of each tab. Two helpers make rows and notes with
 * names prefixed by "settings.", one builder per tab decides which lines apply, and build picks
 * the builder by tab. The note texts are built once and shared by reference, so every builder
 * shows the same wording.
 */
#include "pages/SettingsRows.h"

#include "platform/Brand.h"

namespace {

// Fields not set here keep the values of a default-constructed SettingsItem, so callers adjust
// checked, enabled or red on the returned item.
SettingsItem row(const QString& name, const QString& icon, const QString& title, SettingsAction action)
{
    SettingsItem item;
    item.kind = SettingsItem::Kind::Row;
    item.name = QStringLiteral("settings.") + name;
    item.icon = icon;
    item.text = title;
    item.action = action;
    return item;
}

SettingsItem note(const QString& name, const QString& text)
{
    SettingsItem item;
    item.kind = SettingsItem::Kind::Note;
    item.name = QStringLiteral("settings.") + name;
    item.text = text;
    return item;
}

// Trace: with isOn and setupOpen both true the tab shows only the protocol row and the set-up
// note, because the note returns before the rest. Not installed, not managed and no interview
// gives Set Up Server and Import Server Profile; installed but not managed gives Set Up New Server
// and Change Server Profile.
QList<SettingsItem> serverTab(const SettingsState& s)
{
    QList<SettingsItem> items;
    if (s.isOn) {
        items.append(row(QStringLiteral("fastestProtocol"), QStringLiteral("bolt"),
            QStringLiteral("Switch to the Fastest Protocol"), SettingsAction::SwitchToFastestProtocol));
    }
    if (s.setupOpen) {
        items.append(note(QStringLiteral("setupOpenNote"), SettingsRows::setupOpenNote()));
        return items;
    }
    if (s.managed) {
        items.append(row(QStringLiteral("replaceServer"), QStringLiteral("arrow.left.arrow.right"),
            QStringLiteral("Replace Server…"), SettingsAction::ReplaceServer));
        // The keep row stays while the server is kept even when canKeep is false, so a kept
        // server's row remains visible with its check on.
        if (s.kept || s.canKeep) {
            SettingsItem keep = row(QStringLiteral("keepServer"), QStringLiteral("lock"),
                QStringLiteral("Keep This Server"), SettingsAction::ToggleKeep);
            keep.checked = s.kept;
            items.append(keep);
        }
        if (s.kept) {
            items.append(note(QStringLiteral("keptNote"), SettingsRows::keptNote()));
        }
    }
    if (!s.managed && s.installed) {
        items.append(row(QStringLiteral("setUpNewServer"), QStringLiteral("server.rack"),
            QStringLiteral("Set Up New Server…"), SettingsAction::SetUpNewServer));
    }
    if (s.installed) {
        items.append(row(QStringLiteral("changeProfile"), QStringLiteral("doc.text"),
            QStringLiteral("Change Server Profile…"), SettingsAction::ChangeProfile));
    }
    // Set Up Server is left out while the first-launch interview runs or the builder already
    // manages a server.
    if (!s.installed && !s.managed && !s.interviewing) {
        items.append(row(QStringLiteral("setUpServer"), QStringLiteral("server.rack"), QStringLiteral("Set Up Server…"),
            SettingsAction::SetUpServer));
    }
    if (!s.installed) {
        items.append(row(QStringLiteral("importProfile"), QStringLiteral("doc.text"),
            QStringLiteral("Import Server Profile…"), SettingsAction::ImportProfile));
    }
    return items;
}

// While a set-up is open only the note shows. Otherwise Add iPhone needs an installed profile, and
// Scan from iPhone always appears.
QList<SettingsItem> devicesTab(const SettingsState& s)
{
    QList<SettingsItem> items;
    if (s.setupOpen) {
        items.append(note(QStringLiteral("setupOpenNote"), SettingsRows::setupOpenNote()));
        return items;
    }
    if (s.installed) {
        items.append(row(QStringLiteral("addIPhone"), QStringLiteral("qrcode"), QStringLiteral("Add iPhone…"),
            SettingsAction::AddIPhone));
    }
    items.append(row(QStringLiteral("scanFromIPhone"), QStringLiteral("qrcode.viewfinder"),
        QStringLiteral("Scan from iPhone…"), SettingsAction::ScanFromIPhone));
    return items;
}

QList<SettingsItem> appTab(const SettingsState& s)
{
    QList<SettingsItem> items;
    items.append(row(
        QStringLiteral("help"), QStringLiteral("questionmark.circle"), QStringLiteral("Help…"), SettingsAction::Help));
    if (s.updatesEnabled) {
        // With a pending version such as "2.1" the title reads "Install Update 2.1…". The row is
        // disabled while no check may start.
        SettingsItem updates = row(QStringLiteral("updates"), QStringLiteral("arrow.down.circle"),
            s.pendingUpdate ? QStringLiteral("Install Update ") + *s.pendingUpdate + QStringLiteral("…")
                            : QStringLiteral("Check for Updates…"),
            SettingsAction::CheckForUpdates);
        updates.enabled = s.canCheckForUpdates;
        items.append(updates);
    }
    SettingsItem login = row(QStringLiteral("openAtLogin"), QStringLiteral("power"), QStringLiteral("Open at Login"),
        SettingsAction::ToggleOpenAtLogin);
    login.checked = s.openAtLogin;
    items.append(login);
    items.append(row(QStringLiteral("diagnostics"), QStringLiteral("waveform.path.ecg"),
        s.diagnosticsCopied ? QStringLiteral("Copied: Paste It in an Email to Us") : QStringLiteral("Copy Diagnostics"),
        SettingsAction::CopyDiagnostics));
    items.append(row(QStringLiteral("more"), QStringLiteral("ellipsis"),
        s.showsMore ? QStringLiteral("Less") : QStringLiteral("More"), SettingsAction::ToggleMore));
    if (s.showsMore) {
        items.append(row(QStringLiteral("acknowledgements"), QStringLiteral("doc.plaintext"),
            QStringLiteral("Acknowledgements…"), SettingsAction::Acknowledgements));
        // Unlike the acknowledgements row, the removal row also stays out while a set-up is open.
        if (s.helperInstalled && !s.setupOpen) {
            SettingsItem remove = row(QStringLiteral("removeHelper"), QStringLiteral("trash"),
                QStringLiteral("Remove Network Helper…"), SettingsAction::RemoveHelper);
            remove.red = true;
            items.append(remove);
        }
    }
    // The divider is a line of its own with a fixed name, so Quit always sits below it at the
    // bottom.
    SettingsItem divider;
    divider.kind = SettingsItem::Kind::Divider;
    divider.name = QStringLiteral("settings.divider");
    items.append(divider);
    items.append(row(
        QStringLiteral("quit"), QStringLiteral("xmark"), QStringLiteral("Quit ") + Brand::name, SettingsAction::Quit));
    return items;
}

} // namespace

namespace SettingsRows {

// Server has no return of its own: it and any value outside the listed cases reach serverTab.
QList<SettingsItem> build(SettingsTab tab, const SettingsState& state)
{
    switch (tab) {
    case SettingsTab::Devices:
        return devicesTab(state);
    case SettingsTab::App:
        return appTab(state);
    case SettingsTab::Server:
        break;
    }
    return serverTab(state);
}

// Same fallback as build: anything but Devices and App gets the server symbol.
QString symbol(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::Devices:
        return QStringLiteral("laptopcomputer.and.iphone");
    case SettingsTab::App:
        return QStringLiteral("slider.horizontal.3");
    case SettingsTab::Server:
        break;
    }
    return QStringLiteral("server.rack");
}

const QString& keptNote()
{
    // A function-local static is built on the first call, so the returned reference stays valid
    // for the rest of the program's run.
    static const QString text = Brand::name
        + QStringLiteral(" won't delete it when you replace it or switch to another server: it stays at Vultr until "
                         "you delete it there.");
    return text;
}

const QString& setupOpenNote()
{
    static const QString text = QStringLiteral("Not available while a server is being set up.");
    return text;
}

} // namespace SettingsRows
