#include "interview/views/LineIcon.h"

#include "interview/views/SVGPath.h"

#include <QRectF>

namespace LineIcon {

QPainterPath Part::outline() const
{
    struct Outline
    {
        QPainterPath operator()(const Path& part) const { return SVGPath::parse(part.data); }
        QPainterPath operator()(const Circle& part) const
        {
            QPainterPath path;
            path.addEllipse(QRectF(part.cx - part.r, part.cy - part.r, 2 * part.r, 2 * part.r));
            return path;
        }
        QPainterPath operator()(const Rect& part) const
        {
            QPainterPath path;
            path.addRoundedRect(QRectF(part.x, part.y, part.width, part.height), part.cornerRadius, part.cornerRadius);
            return path;
        }
    };
    return std::visit(Outline {}, m_shape);
}

const QHash<QString, QList<Part>>& all()
{
    using P = Part;
    static const QHash<QString, QList<Part>> table {
        { QStringLiteral("pin"),
            { P::path(QStringLiteral("M12 21.5 6.54 13.02A6.5 6.5 0 1 1 17.46 13.02Z")), P::circle(12, 9.5, 2.5) } },
        { QStringLiteral("ban"), { P::circle(12, 12, 9), P::path(QStringLiteral("M5.64 5.64 18.36 18.36")) } },
        { QStringLiteral("route"),
            { P::circle(5.5, 18.5, 2.2),
                P::path(QStringLiteral("M7.7 18.5H15a3.2 3.2 0 0 0 0-6.4H9a3.2 3.2 0 0 1 0-6.4h7.3")),
                P::circle(18.5, 5.7, 2.2) } },
        { QStringLiteral("home"),
            { P::path(QStringLiteral("M3.5 10.8 12 3.5l8.5 7.3")), P::path(QStringLiteral("M5.5 9.2v11.3h13V9.2")),
                P::path(QStringLiteral("M10 20.5V15h4v5.5")) } },
        { QStringLiteral("plane"),
            { P::path(QStringLiteral("M12 2.5c1 0 1.6 1 1.6 2.2v5.1l7.4 4.2v2l-7.4-2.2v4.6l2.2 1.7v1.6L12 "
                                     "20.8l-3.8.9v-1.6l2.2-1.7v-4.6L3 16v-2l7.4-4.2V4.7c0-1.2.6-2.2 1.6-2.2z")) } },
        { QStringLiteral("luggage"),
            { P::rect(5, 7.5, 14, 12, 2),
                P::path(QStringLiteral("M9.5 7.5V5A1.5 1.5 0 0 1 11 3.5h2A1.5 1.5 0 0 1 14.5 5v2.5")),
                P::path(QStringLiteral("M9 11v5")), P::path(QStringLiteral("M15 11v5")), P::circle(8.5, 21, 1),
                P::circle(15.5, 21, 1) } },
        { QStringLiteral("cal"),
            { P::rect(3.5, 5, 17, 15.5, 2.5), P::path(QStringLiteral("M8 3v4")), P::path(QStringLiteral("M16 3v4")),
                P::path(QStringLiteral("M3.5 9.5h17")), P::path(QStringLiteral("M8 13.5h3v3H8z")) } },
        { QStringLiteral("calRange"),
            { P::rect(3.5, 5, 17, 15.5, 2.5), P::path(QStringLiteral("M8 3v4")), P::path(QStringLiteral("M16 3v4")),
                P::path(QStringLiteral("M3.5 9.5h17")), P::path(QStringLiteral("M7.5 13.5h9")),
                P::path(QStringLiteral("M7.5 17h5")) } },
        { QStringLiteral("infinity"),
            { P::path(QStringLiteral("M12 12c-1.8-2.4-3.6-3.8-5.5-3.8a3.8 3.8 0 0 0 0 7.6c1.9 0 3.7-1.4 "
                                     "5.5-3.8s3.6-3.8 5.5-3.8a3.8 3.8 0 0 1 0 7.6c-1.9 0-3.7-1.4-5.5-3.8z")) } },
        { QStringLiteral("wifiOff"),
            { P::path(QStringLiteral("M12 19.5h.01")), P::path(QStringLiteral("M9.2 16.4a4 4 0 0 1 5.6 0")),
                P::path(QStringLiteral("M6 13a8.5 8.5 0 0 1 12 0")),
                P::path(QStringLiteral("M2.8 9.6a13 13 0 0 1 18.4 0")), P::path(QStringLiteral("M3 3l18 18")) } },
        { QStringLiteral("gauge"),
            { P::path(QStringLiteral("M4.2 18.5a9 9 0 1 1 15.6 0")), P::path(QStringLiteral("M12 14l4.2-4.2")),
                P::circle(12, 14, 1.2) } },
        { QStringLiteral("sprout"),
            { P::path(QStringLiteral("M12 21v-9")),
                P::path(QStringLiteral("M12 13.5C12 9.5 9.5 7 5 7c0 4 2.5 6.5 7 6.5z")),
                P::path(QStringLiteral("M12 11c0-3.6 2.2-6 6.8-6 0 3.6-2.2 6-6.8 6z")) } },
        { QStringLiteral("briefcase"),
            { P::rect(3, 7.5, 18, 12.5, 2.2),
                P::path(QStringLiteral("M9 7.5V5.5A1.5 1.5 0 0 1 10.5 4h3A1.5 1.5 0 0 1 15 5.5v2")),
                P::path(QStringLiteral("M3 12.5h18")), P::path(QStringLiteral("M11 12.5V14h2v-1.5")) } },
        { QStringLiteral("chat"),
            { P::path(QStringLiteral("M6.5 4h11A2.5 2.5 0 0 1 20 6.5v7a2.5 2.5 0 0 1-2.5 2.5H11l-4.5 4v-4A2.5 2.5 0 0 "
                                     "1 4 13.5v-7A2.5 2.5 0 0 1 6.5 4z")) } },
        { QStringLiteral("sparkles"),
            { P::path(
                  QStringLiteral("M11 3c.6 3.9 2.1 5.4 6 6-3.9.6-5.4 2.1-6 6-.6-3.9-2.1-5.4-6-6 3.9-.6 5.4-2.1 6-6z")),
                P::path(QStringLiteral("M18.5 14.5v5")), P::path(QStringLiteral("M16 17h5")) } },
        { QStringLiteral("play"), { P::circle(12, 12, 9), P::path(QStringLiteral("M10 8.3v7.4l5.8-3.7z")) } },
        { QStringLiteral("book"),
            { P::path(QStringLiteral("M12 7c-1.8-1.6-4.5-2.5-8.5-2.5v13c4 0 6.7.9 8.5 2.5 1.8-1.6 4.5-2.5 "
                                     "8.5-2.5v-13c-4 0-6.7.9-8.5 2.5z")),
                P::path(QStringLiteral("M12 7v12.5")) } },
        { QStringLiteral("game"),
            { P::path(QStringLiteral("M7 6.5h10a4.5 4.5 0 0 1 4.4 3.6l.9 4.9a2.8 2.8 0 0 1-5 2.2L15.6 15H8.4l-1.7 "
                                     "2.2a2.8 2.8 0 0 1-5-2.2l.9-4.9A4.5 4.5 0 0 1 7 6.5z")),
                P::path(QStringLiteral("M6.5 11h3")), P::path(QStringLiteral("M8 9.5v3")),
                P::path(QStringLiteral("M15.5 12h.01")), P::path(QStringLiteral("M17.5 10h.01")) } },
        { QStringLiteral("zap"), { P::path(QStringLiteral("M13.5 2.5 5 13.5h6.5l-1 8 8.5-11h-6.5z")) } },
        { QStringLiteral("signal"),
            { P::path(QStringLiteral("M4 20v-3")), P::path(QStringLiteral("M9 20v-7")),
                P::path(QStringLiteral("M14 20V9")), P::path(QStringLiteral("M19 20V4")) } },
        { QStringLiteral("lock"),
            { P::rect(4.5, 10.5, 15, 10.5, 2.2), P::path(QStringLiteral("M8 10.5v-3a4 4 0 0 1 8 0v3")),
                P::path(QStringLiteral("M12 15v2")) } },
        { QStringLiteral("tag"),
            { P::path(QStringLiteral("M3 4.5v6.3a2 2 0 0 0 .6 1.4l8.2 8.2a2 2 0 0 0 2.8 0l6.3-6.3a2 2 0 0 0 0-2.8L12.7 "
                                     "3.1a2 2 0 0 0-1.4-.6H5a2 2 0 0 0-2 2z")),
                P::circle(7.6, 7.1, 1.3) } },
        { QStringLiteral("laptop"),
            { P::path(QStringLiteral("M5 15.5v-9A1.5 1.5 0 0 1 6.5 5h11A1.5 1.5 0 0 1 19 6.5v9")),
                P::path(QStringLiteral("M3.5 15.5h17l1.5 3.5H2z")) } },
        { QStringLiteral("macPhone"),
            { P::path(
                  QStringLiteral("M15.5 9V5.5A1.5 1.5 0 0 0 14 4H4a1.5 1.5 0 0 0-1.5 1.5v8A1.5 1.5 0 0 0 4 15h7.5")),
                P::path(QStringLiteral("M5.5 19h6")), P::rect(14, 11, 7, 10, 1.6),
                P::path(QStringLiteral("M17.5 18.5h.01")) } },
        { QStringLiteral("macTwo"),
            { P::path(QStringLiteral("M12 8V5.5A1.5 1.5 0 0 0 10.5 4h-7A1.5 1.5 0 0 0 2 5.5v6A1.5 1.5 0 0 0 3.5 13H8")),
                P::path(QStringLiteral("M4.5 17H8")), P::rect(10, 9.5, 5, 11, 1.3), P::rect(17, 11.5, 5, 9, 1.3) } },
        { QStringLiteral("plus"),
            { P::circle(12, 12, 9), P::path(QStringLiteral("M12 8v8")), P::path(QStringLiteral("M8 12h8")) } },
        { QStringLiteral("video"),
            { P::rect(2.5, 6.5, 13, 11, 2.2), P::path(QStringLiteral("M15.5 10.5l6-3.5v10l-6-3.5")) } },
        { QStringLiteral("users"),
            { P::circle(9, 7.5, 3.3), P::path(QStringLiteral("M3 19.5V19a5 5 0 0 1 5-5h2a5 5 0 0 1 5 5v.5")),
                P::path(QStringLiteral("M15.5 4.4a3.3 3.3 0 0 1 0 6.3")),
                P::path(QStringLiteral("M18 14.2a5 5 0 0 1 3.5 4.8v.5")) } },
        { QStringLiteral("search"), { P::circle(10.5, 10.5, 6.5), P::path(QStringLiteral("M15.2 15.2 20.5 20.5")) } },
        { QStringLiteral("dots"), { P::circle(5.5, 12, 1.3), P::circle(12, 12, 1.3), P::circle(18.5, 12, 1.3) } },
    };
    return table;
}

} // namespace LineIcon
