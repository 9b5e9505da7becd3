#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

// A country's flag by its two-letter code, from our own drawings (the resource
// "flags/<code>.svg"), fitted into its box with the flag's proportions kept. Without a code, for
// a code that is not two lower-case letters, or when there is no drawing for it, the "globe"
// glyph stands in, in the secondary colour.
class FlagImage : public QWidget
{
    Q_OBJECT
public:
    explicit FlagImage(const std::optional<QString>& code = std::nullopt, QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<QString>& code() const { return m_code; }
    void setCode(const std::optional<QString>& code);

    // The drawing's file for a code of exactly two letters a to z; none for anything else, so that
    // a code never names a file outside the flags, whatever it holds.
    [[nodiscard]] static std::optional<QString> resourcePath(const QString& code);
    // Whether a drawing for the code exists and loads.
    [[nodiscard]] static bool hasFlag(const std::optional<QString>& code);
    // Draws the flag (or the globe in `fallback`) fitted into `box`; the flag's rectangle, or the
    // globe's box.
    static QRectF paint(
        QPainter& painter, const QRectF& box, const std::optional<QString>& code, const QColor& fallback);

    [[nodiscard]] QSize sizeHint() const override { return { 22, 22 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_code;
};
