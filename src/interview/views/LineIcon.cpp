/*
 * Turns each stroke of a pictogram into a QPainterPath, and holds the fixed table of named
 * drawings. outline() dispatches on the part's variant with a visitor. Path data goes through
 * SVGPath::parse, while circles and rounded rectangles are built directly on a QPainterPath. all()
 * builds the table once, as a function-local static, and hands out a const reference. All callers
 * therefore share one table, and new path objects come into being only when outline() is called on
 * a part.
 */
#include "interview/views/LineIcon.h"

#include "interview/views/SVGPath.h"

#include <QRectF>

namespace LineIcon {

// Nothing is cached: every call builds a new path, so a caller that draws the same part on each
// paint pays for SVGPath::parse or the shape construction each time.
QPainterPath Part::outline() const
{
    // One call operator per alternative of the variant. std::visit does not compile if any
    // alternative lacks a matching overload, so a new shape kind added to Part needs a case here
    // as well.
    struct Outline
    {
        // The data string is passed through unchanged; how malformed data is handled is up to
        // SVGPath::parse.
        QPainterPath operator()(const Path& part) const { return SVGPath::parse(part.data); }
        QPainterPath operator()(const Circle& part) const
        {
            QPainterPath path;
            // The circle becomes the ellipse inscribed in its bounding square. Centre (12, 10)
            // with r 3 gives a square with its corner at (9, 7) and side 6.
            path.addEllipse(QRectF(part.cx - part.r, part.cy - part.r, 2 * part.r, 2 * part.r));
            return path;
        }
        QPainterPath operator()(const Rect& part) const
        {
            QPainterPath path;
            // Both corner radii take the same value, and Qt's default absolute size mode keeps
            // them in grid units rather than a percentage. So rect(5, 7, 14, 12, 2) rounds each
            // corner by 2 units of the 24-unit grid.
            path.addRoundedRect(QRectF(part.x, part.y, part.width, part.height), part.cornerRadius, part.cornerRadius);
            return path;
        }
    };
    // Calls the overload for whichever shape m_shape holds at the moment.
    return std::visit(Outline {}, m_shape);
}

const QHash<QString, QList<Part>>& all()
{
    using P = Part;
    // Since C++11, initialisation of a function-local static is thread-safe and happens on the
    // first call; the table then lives until the program ends. Each entry maps a name to its parts
    // in list order, so when they are drawn in that order, later parts lie over earlier ones.
    static const QHash<QString, QList<Part>> table {
        { QStringLiteral("pin"),
            { P::path(QStringLiteral("M20 10c0 6-8 12-8 12s-8-6-8-12a8 8 0 0 1 16 0Z")), P::circle(12, 10, 3) } },
        { QStringLiteral("ban"), { P::circle(12, 12, 9), P::path(QStringLiteral("m5.7 5.7 12.6 12.6")) } },
        { QStringLiteral("route"),
            { P::circle(6, 19, 2.5), P::path(QStringLiteral("M8.5 19h8a3.5 3.5 0 0 0 0-7h-9a3.5 3.5 0 0 1 0-7h8")),
                P::circle(18, 5, 2.5) } },
        { QStringLiteral("home"),
            { P::path(QStringLiteral("M3 10.5 12 3l9 7.5V20a1 1 0 0 1-1 1h-5v-6H9v6H4a1 1 0 0 1-1-1z")) } },
        { QStringLiteral("plane"),
            { P::path(QStringLiteral("M17.8 19.2 16 11l3.5-3.5C21 6 21.5 4 21 3c-1-.5-3 0-4.5 1.5L13 8 4.8 "
                                     "6.2c-.5-.1-.9.1-1.1.5l-.3.5c-.2.5-.1 1 .3 1.3L9 12l-2 3H4l-1 1 3 2 2 3 "
                                     "1-1v-3l3-2 3.5 5.3c.3.4.8.5 1.3.3l.5-.2c.4-.3.6-.7.5-1.2z")) } },
        { QStringLiteral("luggage"),
            { P::rect(5, 7, 14, 12, 2),
                P::path(QStringLiteral("M9 7V4.5A1.5 1.5 0 0 1 10.5 3h3A1.5 1.5 0 0 1 15 4.5V7")),
                P::path(QStringLiteral("M9 11v4")), P::path(QStringLiteral("M15 11v4")),
                P::path(QStringLiteral("M8 19v2")), P::path(QStringLiteral("M16 19v2")) } },
        { QStringLiteral("cal"),
            { P::rect(3, 5, 18, 16, 2), P::path(QStringLiteral("M8 3v4")), P::path(QStringLiteral("M16 3v4")),
                P::path(QStringLiteral("M3 10h18")) } },
        { QStringLiteral("calRange"),
            { P::rect(3, 5, 18, 16, 2), P::path(QStringLiteral("M8 3v4")), P::path(QStringLiteral("M16 3v4")),
                P::path(QStringLiteral("M3 10h18")), P::path(QStringLiteral("M7 14h10")),
                P::path(QStringLiteral("M7 17.5h6")) } },
        { QStringLiteral("infinity"),
            { P::path(QStringLiteral("M12 12c-2-2.67-4-4-6-4a4 4 0 1 0 0 8c2 0 4-1.33 6-4Zm0 0c2 2.67 4 4 6 4a4 4 0 0 "
                                     "0 0-8c-2 0-4 1.33-6 4Z")) } },
        { QStringLiteral("wifiOff"),
            { P::path(QStringLiteral("M12 20h.01")), P::path(QStringLiteral("M8.5 16.4a5 5 0 0 1 7 0")),
                P::path(QStringLiteral("M5 12.9a10 10 0 0 1 5.2-2.7")),
                P::path(QStringLiteral("M16.9 11.3a10 10 0 0 1 2.2 1.6")),
                P::path(QStringLiteral("M2 8.8a15 15 0 0 1 4.2-2.6")),
                P::path(QStringLiteral("M10.7 5c4-.4 8.1.9 11.3 3.8")), P::path(QStringLiteral("m2 2 20 20")) } },
        { QStringLiteral("gauge"),
            { P::path(QStringLiteral("M3.3 19a10 10 0 1 1 17.4 0")), P::path(QStringLiteral("m12 15-4.5-3.5")) } },
        { QStringLiteral("sprout"),
            { P::path(QStringLiteral("M12 21v-8")), P::path(QStringLiteral("M12 13c0-4-3-6-7-6 0 4 3 6 7 6Z")),
                P::path(QStringLiteral("M12 11c0-3.5 2.5-6 6.5-6 0 3.5-2.5 6-6.5 6Z")) } },
        { QStringLiteral("briefcase"),
            { P::rect(2.5, 7, 19, 13, 2), P::path(QStringLiteral("M8 7V5a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2")),
                P::path(QStringLiteral("M2.5 13h19")) } },
        { QStringLiteral("chat"), { P::path(QStringLiteral("M7.9 20A9 9 0 1 0 4 16.1L2 22Z")) } },
        { QStringLiteral("sparkles"),
            { P::path(QStringLiteral("M12 3l1.9 5.1L19 10l-5.1 1.9L12 17l-1.9-5.1L5 10l5.1-1.9z")),
                P::path(QStringLiteral("M19 15v4")), P::path(QStringLiteral("M21 17h-4")) } },
        { QStringLiteral("play"), { P::circle(12, 12, 9), P::path(QStringLiteral("m10 8.5 5.5 3.5-5.5 3.5z")) } },
        { QStringLiteral("book"),
            { P::path(QStringLiteral("M2 4h6a4 4 0 0 1 4 4v13a3 3 0 0 0-3-3H2z")),
                P::path(QStringLiteral("M22 4h-6a4 4 0 0 0-4 4v13a3 3 0 0 1 3-3h7z")) } },
        { QStringLiteral("game"),
            { P::path(QStringLiteral("M6 11h4")), P::path(QStringLiteral("M8 9v4")),
                P::path(QStringLiteral("M15 12h.01")), P::path(QStringLiteral("M18 10h.01")),
                P::path(QStringLiteral("M17.3 5H6.7a4 4 0 0 0-4 3.6l-.9 7.1A3 3 0 0 0 4.8 19c1 0 1.9-.5 2.5-1.3L8.5 "
                                       "16h7l1.2 1.7a3 3 0 0 0 2.5 1.3 3 3 0 0 0 3-3.3l-.9-7.1A4 4 0 0 0 17.3 5z")) } },
        { QStringLiteral("zap"), { P::path(QStringLiteral("M13 2 4 14h8l-1 8 9-12h-8z")) } },
        { QStringLiteral("signal"),
            { P::path(QStringLiteral("M3 20v-2")), P::path(QStringLiteral("M8 20v-6")),
                P::path(QStringLiteral("M13 20V10")), P::path(QStringLiteral("M18 20V5")) } },
        { QStringLiteral("lock"), { P::rect(4, 11, 16, 10, 2), P::path(QStringLiteral("M8 11V7a4 4 0 0 1 8 0v4")) } },
        { QStringLiteral("tag"),
            { P::path(QStringLiteral("M12.6 2.6A2 2 0 0 0 11.2 2H4a2 2 0 0 0-2 2v7.2a2 2 0 0 0 .6 1.4l8.7 8.7a2.4 2.4 "
                                     "0 0 0 3.4 0l6.6-6.6a2.4 2.4 0 0 0 0-3.4z")),
                P::circle(7.5, 7.5, 1.2) } },
        { QStringLiteral("laptop"),
            { P::path(QStringLiteral("M4 16V6a2 2 0 0 1 2-2h12a2 2 0 0 1 2 2v10")),
                P::path(QStringLiteral("M2 19.5h20l-1.5-3.5h-17z")) } },
        { QStringLiteral("macPhone"),
            { P::path(QStringLiteral("M16 9V6a2 2 0 0 0-2-2H4a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h7")),
                P::path(QStringLiteral("M6 20h5")), P::rect(14, 11, 7, 10, 1.5) } },
        { QStringLiteral("macTwo"),
            { P::path(QStringLiteral("M13 8V6a2 2 0 0 0-2-2H4a2 2 0 0 0-2 2v7a2 2 0 0 0 2 2h4")),
                P::path(QStringLiteral("M5 19h3")), P::rect(10.5, 10, 5, 11, 1.3), P::rect(17.5, 12, 4.5, 9, 1.3) } },
        { QStringLiteral("plus"),
            { P::circle(12, 12, 9), P::path(QStringLiteral("M12 8v8")), P::path(QStringLiteral("M8 12h8")) } },
        { QStringLiteral("video"), { P::rect(2, 6, 14, 12, 2), P::path(QStringLiteral("m22 8-6 4 6 4z")) } },
        { QStringLiteral("users"),
            { P::circle(9, 8, 3.5), P::path(QStringLiteral("M2.5 20v-1a5 5 0 0 1 5-5h3a5 5 0 0 1 5 5v1")),
                P::path(QStringLiteral("M16 4.2a3.5 3.5 0 0 1 0 7")),
                P::path(QStringLiteral("M21.5 20v-1a5 5 0 0 0-3.5-4.8")) } },
        { QStringLiteral("search"), { P::circle(11, 11, 7), P::path(QStringLiteral("m20.5 20.5-4.5-4.5")) } },
        { QStringLiteral("dots"), { P::circle(5, 12, 1.2), P::circle(12, 12, 1.2), P::circle(19, 12, 1.2) } },
    };
    // Returned by const reference, so the table is not copied here and callers cannot change it.
    // If a name were listed twice in the initialiser, QHash would keep only one of the entries.
    return table;
}

} // namespace LineIcon
