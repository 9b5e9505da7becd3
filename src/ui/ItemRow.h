#pragma once

#include <QWidget>

#include <optional>

class PlainLabel;
class SymbolLabel;

// A row with a round icon badge, a title and an optional detail of up to two lines, and a
// checkmark at the far end when checked. The badge is filled with the accent colour and holds a
// white glyph when the row is active; otherwise it is a faint disc with the glyph in the primary
// colour. The icon is a symbol name, or "simple-globe" for the drawn globe.
class ItemRow : public QWidget
{
    Q_OBJECT
public:
    // The icon name that draws the globe shape instead of a symbol.
    static inline const QString simpleGlobe = QStringLiteral("simple-globe");

    ItemRow(const QString& icon, bool active, const QString& title, const std::optional<QString>& detail,
        bool checked = false, QWidget* parent = nullptr);

    [[nodiscard]] QString icon() const { return m_icon; }
    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] std::optional<QString> detail() const;
    [[nodiscard]] bool isChecked() const { return m_checked; }

    void setIcon(const QString& icon);
    void setActive(bool active);
    void setTitle(const QString& title);
    void setDetail(const std::optional<QString>& detail);
    void setChecked(bool checked);

    // The badge's square within the row.
    [[nodiscard]] QRect badgeGeometry() const;

private:
    class Badge;

    QString m_icon;
    bool m_active;
    bool m_checked;
    Badge* m_badge;
    PlainLabel* m_title;
    PlainLabel* m_detail;
    SymbolLabel* m_check;
};
