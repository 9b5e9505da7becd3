#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class SymbolLabel;

// One read-only line of the status menu: a glyph, a label and a value on the right in the
// secondary colour. Its texts are plain text, whatever they hold.
class StatRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height = 24;
    // Where the label starts from the row's left edge.
    static constexpr int labelInset = 38;

    explicit StatRow(QWidget* parent = nullptr);

    void setLabel(const QString& text);
    void setValue(const QString& text);
    // Shows the glyph of that name, or none; the glyph is drawn anew only when the name changes.
    void setSymbol(const std::optional<QString>& name);

    [[nodiscard]] QString label() const;
    [[nodiscard]] QString value() const;
    [[nodiscard]] const std::optional<QString>& shownSymbol() const { return m_shownSymbol; }
    // How often the glyph was replaced (a refresh with the same glyph replaces nothing).
    [[nodiscard]] int symbolChanges() const { return m_symbolChanges; }

private:
    SymbolLabel* m_icon;
    QLabel* m_label;
    QLabel* m_value;
    std::optional<QString> m_shownSymbol;
    int m_symbolChanges = 0;
};
