#pragma once

#include "ui/HoverButton.h"
#include "ui/Ink.h"

#include <optional>

class PlainLabel;
class SymbolLabel;

// A one-line settings command: a small symbol, the title and, when checked, a checkmark at the
// far end, on a hover button that runs the action. A tint colours both symbol and title (the
// destructive rows are red); without one the symbol is secondary and the title primary.
class SettingsRow : public HoverButton
{
    Q_OBJECT
public:
    SettingsRow(const QString& icon, const QString& title, std::optional<Ink> tint, bool checked,
        std::function<void()> action, QWidget* parent = nullptr);

    [[nodiscard]] QString icon() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool isChecked() const { return m_checked; }
    [[nodiscard]] std::optional<Ink> tint() const { return m_tint; }

    void setIcon(const QString& icon);
    void setTitle(const QString& title);
    void setChecked(bool checked);
    void setTint(std::optional<Ink> tint);

private:
    SymbolLabel* m_icon = nullptr;
    PlainLabel* m_title = nullptr;
    SymbolLabel* m_check = nullptr;
    std::optional<Ink> m_tint;
    bool m_checked = false;
};
