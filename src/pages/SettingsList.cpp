/*
 * Keeps one widget per item name, made on first sight and never deleted. setItems refreshes each
 * named widget, moves it to its item's index and hides any widget whose name is absent. Row clicks
 * go through trigger, which hands most actions to the act callback and runs CopyDiagnostics itself
 * through the copy coroutine; a successful copy sets the copied flag for a while.
 */
#include "pages/SettingsList.h"

#include "pages/SettingsNote.h"
#include "pages/SettingsRow.h"
#include "ui/Divider.h"
#include "ui/TimeSource.h"

#include <QPointer>
#include <QVBoxLayout>

SettingsList::SettingsList(SettingsTab tab, Act act, Copy copy, QWidget* parent)
    : QWidget(parent)
    , m_tab(tab)
    , m_act(std::move(act))
    , m_copy(std::move(copy))
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 4);
    m_column->setSpacing(0);
}

void SettingsList::setItems(const QList<SettingsItem>& items)
{
    QSet<QString> shown;
    for (int index = 0; index < items.size(); ++index) {
        const SettingsItem& item = items[index];
        // A new name inserts a null entry, which make fills through this reference.
        QWidget*& widget = m_lines[item.name];
        if (!widget) {
            widget = make(item);
        }
        refreshLine(widget, item);
        // Shown lines take indexes 0 to n-1 in order, which pushes hidden lines past the end of
        // the list.
        if (m_column->indexOf(widget) != index) {
            m_column->removeWidget(widget);
            m_column->insertWidget(index, widget);
        }
        widget->show();
        shown.insert(item.name);
    }
    for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it) {
        if (!shown.contains(it.key())) {
            it.value()->hide();
        }
    }
    m_items = items;
}

QWidget* SettingsList::line(const QString& name) const
{
    // Unknown and hidden names both give null.
    QWidget* widget = m_lines.value(name);
    return widget && !widget->isHidden() ? widget : nullptr;
}

QWidget* SettingsList::make(const SettingsItem& item)
{
    QWidget* widget = nullptr;
    switch (item.kind) {
    case SettingsItem::Kind::Row: {
        // A line's name always stands for the same action.
        const SettingsAction action = item.action.value_or(SettingsAction::Help);
        widget = new SettingsRow(item.icon, item.text, std::nullopt, item.checked, [this, action] { trigger(action); });
        break;
    }
    case SettingsItem::Kind::Note:
        widget = new SettingsNote(item.text);
        break;
    case SettingsItem::Kind::Divider:
        widget = new Divider(QMargins(14, 4, 14, 4));
        break;
    }
    widget->setObjectName(item.name);
    // Appended at the end; setItems then moves it to its index.
    m_column->addWidget(widget);
    return widget;
}

void SettingsList::refreshLine(QWidget* widget, const SettingsItem& item)
{
    if (auto* row = qobject_cast<SettingsRow*>(widget)) {
        row->setIcon(item.icon);
        row->setTitle(item.text);
        row->setChecked(item.checked);
        row->setTint(item.red ? std::optional<Ink>(Ink::named(Theme::Named::Red)) : std::nullopt);
        row->setEnabled(item.enabled);
    } else if (auto* note = qobject_cast<SettingsNote*>(widget)) {
        note->setText(item.text);
    }
}

void SettingsList::trigger(SettingsAction action)
{
    if (action == SettingsAction::CopyDiagnostics) {
        if (m_copy) {
            copyDiagnostics();
        }
        return;
    }
    // May close the page: nothing here touches the list afterwards.
    const Act act = m_act;
    if (act) {
        act(action);
    }
}

QCoro::Task<> SettingsList::copyDiagnostics()
{
    // The guard and the callback copy are taken before the await, since the list may be gone when
    // the task resumes.
    const QPointer<SettingsList> self(this);
    const Copy copy = m_copy;
    try {
        auto task = copy();
        co_await task;
    } catch (...) {
        // The report never fails to be made; should the clipboard refuse it, nothing was copied
        // and nothing is confirmed.
        co_return;
    }
    if (!self) {
        co_return;
    }
    setCopied(true);
    // Each copy ends its own confirmation, counted from when it finished; the step dies with
    // the list.
    TimeSource::shared().after(copiedMilliseconds, this, [this] { setCopied(false); });
}

void SettingsList::setCopied(bool copied)
{
    // Emits only on a real change.
    if (copied == m_copied) {
        return;
    }
    m_copied = copied;
    Q_EMIT diagnosticsCopiedChanged();
}
