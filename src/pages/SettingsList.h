#pragma once

#include "pages/SettingsItem.h"
#include "tunnel/SettingsTab.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// The lines of one settings tab. Each line keeps its widget while it shows, so a change of state
// updates it in place (hover and focus survive); lines that no longer apply are hidden.
//
// The list also runs the diagnostics copy: after the report reached the clipboard, the copy's row
// says so for three seconds. That confirmation belongs to this list alone: a list that is gone
// (the tab changed, the page closed) is never touched by a copy it started.
class SettingsList : public QWidget
{
    Q_OBJECT
public:
    using Act = std::function<void(SettingsAction)>;
    // Puts the diagnostics report on the clipboard; may wait. Absent: the copy row does nothing.
    using Copy = std::function<QCoro::Task<>()>;

    static constexpr int copiedMilliseconds = 3000;

    SettingsList(SettingsTab tab, Act act, Copy copy, QWidget* parent = nullptr);

    [[nodiscard]] SettingsTab tab() const { return m_tab; }
    // Shows exactly these lines, in this order.
    void setItems(const QList<SettingsItem>& items);
    [[nodiscard]] const QList<SettingsItem>& items() const { return m_items; }
    // The widget of a shown line, by its name; none when the line does not show.
    [[nodiscard]] QWidget* line(const QString& name) const;

    [[nodiscard]] bool diagnosticsCopied() const { return m_copied; }

Q_SIGNALS:
    void diagnosticsCopiedChanged();

private:
    QWidget* make(const SettingsItem& item);
    void refreshLine(QWidget* widget, const SettingsItem& item);
    void trigger(SettingsAction action);
    QCoro::Task<> copyDiagnostics();
    void setCopied(bool copied);

    SettingsTab m_tab;
    Act m_act;
    Copy m_copy;
    QVBoxLayout* m_column;
    QHash<QString, QWidget*> m_lines;
    QList<SettingsItem> m_items;
    bool m_copied = false;
};
