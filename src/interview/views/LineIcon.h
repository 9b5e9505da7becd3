#pragma once

#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QString>

#include <variant>

// The interview's pictograms: a fixed table of small drawings in thin lines, each a few parts on
// a 24 × 24 grid (y grows downwards). They live in the program rather than in image files
// because each part is traced stroke by stroke as an answer row appears.
namespace LineIcon {

// One stroke of a drawing, in grid units.
class Part
{
public:
    struct Path
    {
        // SVG path data.
        QString data;
        friend bool operator==(const Path&, const Path&) = default;
    };
    struct Circle
    {
        double cx, cy, r;
        friend bool operator==(const Circle&, const Circle&) = default;
    };
    struct Rect
    {
        double x, y, width, height, cornerRadius;
        friend bool operator==(const Rect&, const Rect&) = default;
    };

    static Part path(QString data) { return Part(Path { std::move(data) }); }
    static Part circle(double cx, double cy, double r) { return Part(Circle { cx, cy, r }); }
    static Part rect(double x, double y, double width, double height, double cornerRadius)
    {
        return Part(Rect { x, y, width, height, cornerRadius });
    }

    [[nodiscard]] const std::variant<Path, Circle, Rect>& shape() const { return m_shape; }
    // The part's outline in grid units, made anew on every call.
    [[nodiscard]] QPainterPath outline() const;

    friend bool operator==(const Part&, const Part&) = default;

private:
    explicit Part(std::variant<Path, Circle, Rect> shape)
        : m_shape(std::move(shape))
    {
    }

    std::variant<Path, Circle, Rect> m_shape;
};

// Every drawing by name, its parts in stacking order. Built on first use; never changes.
[[nodiscard]] const QHash<QString, QList<Part>>& all();

} // namespace LineIcon
