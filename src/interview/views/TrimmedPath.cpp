#include "interview/views/TrimmedPath.h"

#include <QLineF>

#include <array>
#include <vector>

namespace {

// Samples per cubic when measuring its length: the icons' curves are short, and a few dozen
// chords come within a small fraction of a pixel of the true length.
constexpr int samples = 32;

struct Segment
{
    bool move; // starts a subpath at `points[0]`
    bool cubic; // a cubic through points[1..3] from the previous end; else a line to points[0]
    std::array<QPointF, 4> points;
    qreal length = 0;
    // For a cubic: the length run at each sample, so a cut can find its parameter.
    std::vector<qreal> runs {};
};

QPointF cubicAt(const std::array<QPointF, 4>& p, qreal t)
{
    const qreal u = 1 - t;
    return u * u * u * p[0] + 3 * u * u * t * p[1] + 3 * u * t * t * p[2] + t * t * t * p[3];
}

// The part of the cubic from 0 to `t`, by de Casteljau's construction.
std::array<QPointF, 4> cubicHead(const std::array<QPointF, 4>& p, qreal t)
{
    const QPointF a = p[0] + (p[1] - p[0]) * t;
    const QPointF b = p[1] + (p[2] - p[1]) * t;
    const QPointF c = p[2] + (p[3] - p[2]) * t;
    const QPointF ab = a + (b - a) * t;
    const QPointF bc = b + (c - b) * t;
    return { p[0], a, ab, ab + (bc - ab) * t };
}

std::vector<Segment> segmentsOf(const QPainterPath& path)
{
    std::vector<Segment> segments;
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            segments.push_back({ true, false, { QPointF(e) } });
            last = e;
            break;
        case QPainterPath::LineToElement: {
            Segment s { false, false, { QPointF(e) } };
            s.length = QLineF(last, e).length();
            segments.push_back(s);
            last = e;
            break;
        }
        case QPainterPath::CurveToElement: {
            if (i + 2 >= path.elementCount()) {
                return segments;
            }
            Segment s { false, true,
                { last, QPointF(e), QPointF(path.elementAt(i + 1)), QPointF(path.elementAt(i + 2)) } };
            s.runs.reserve(samples + 1);
            s.runs.push_back(0);
            QPointF previous = last;
            for (int k = 1; k <= samples; ++k) {
                const QPointF point = cubicAt(s.points, static_cast<qreal>(k) / samples);
                s.length += QLineF(previous, point).length();
                s.runs.push_back(s.length);
                previous = point;
            }
            last = s.points[3];
            segments.push_back(std::move(s));
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return segments;
}

// The curve parameter at which `run` of the cubic's length has been covered.
qreal parameterAt(const Segment& s, qreal run)
{
    for (int k = 1; k <= samples; ++k) {
        const qreal before = s.runs[static_cast<size_t>(k - 1)];
        const qreal after = s.runs[static_cast<size_t>(k)];
        if (run <= after) {
            const qreal within = after > before ? (run - before) / (after - before) : 0;
            return (k - 1 + within) / samples;
        }
    }
    return 1;
}

} // namespace

QPainterPath trimmedPath(const QPainterPath& path, qreal fraction)
{
    if (fraction >= 1) {
        return path;
    }
    QPainterPath trimmed;
    if (!(fraction > 0)) {
        return trimmed;
    }
    const std::vector<Segment> segments = segmentsOf(path);
    qreal total = 0;
    for (const Segment& s : segments) {
        total += s.length;
    }
    qreal left = total * fraction;
    for (const Segment& s : segments) {
        if (s.move) {
            trimmed.moveTo(s.points[0]);
            continue;
        }
        if (s.length <= left) {
            if (s.cubic) {
                trimmed.cubicTo(s.points[1], s.points[2], s.points[3]);
            } else {
                trimmed.lineTo(s.points[0]);
            }
            left -= s.length;
            continue;
        }
        // The cut falls within this segment.
        if (s.cubic) {
            const auto head = cubicHead(s.points, parameterAt(s, left));
            trimmed.cubicTo(head[1], head[2], head[3]);
        } else {
            const QPointF from = trimmed.currentPosition();
            trimmed.lineTo(from + (s.points[0] - from) * (left / s.length));
        }
        break;
    }
    return trimmed;
}
