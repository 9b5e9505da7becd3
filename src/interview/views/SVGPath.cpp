/*
 * Turns SVG path data into a QPainterPath in two passes: tokenize splits the text into command
 * letters and numbers, and Interpreter walks those tokens keeping the current point, the subpath
 * start, the last cubic control point and the active command. Numbers after a command repeat it,
 * so "L 1 2 3 4" draws two lines. Anything the interpreter cannot use stops it, and the path built
 * so far is returned, so bad input leaves a partial figure rather than a misplaced one. Arcs are
 * turned into cubic curves before they reach the path.
 */
#include "interview/views/SVGPath.h"

#include <QPointF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Token
{
    enum class Kind {
        Command,
        Number,
        // A number too large for a double: nothing from there on is drawn.
        Unusable,
    };
    Kind kind;
    // letter is set only for a Command and value only for a Number.
    QChar letter {};
    double value = 0;
};

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isExponent(QChar c)
{
    return c == QLatin1Char('e') || c == QLatin1Char('E');
}

bool isSign(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('+');
}

// Decimal text in the C locale, whatever locale the process runs in: under a German locale the
// C library's own strtod would stop at the "." of "1.5".
std::optional<double> decimal(const std::string& text)
{
    // Made once, on the first call, and kept for the life of the process; newlocale and strtod_l
    // come from POSIX.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    if (!cLocale) {
        return 0.0;
    }
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale);
    if (end == text.c_str() || end != text.c_str() + text.size()) {
        return 0.0; // not a whole number text: reads as 0
    }
    // Overflow gives an infinity, which becomes nullopt and so an Unusable token; a value that
    // underflows is finite and kept.
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::vector<Token> tokenize(QStringView data)
{
    std::vector<Token> tokens;
    const qsizetype size = data.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = data[i];
        // Any letter but e and E is a command, including letters no SVG command uses; execute
        // turns those away later. A lone e or E is passed over as a separator.
        if (c.isLetter() && !isExponent(c)) {
            tokens.push_back({ Token::Kind::Command, c });
            ++i;
            continue;
        }
        if (!isAsciiDigit(c) && !isSign(c) && c != QLatin1Char('.')) {
            ++i; // spaces, commas and anything else only separate
            continue;
        }
        // A number starts at a digit, sign or point and runs while digits, one point and exponents
        // allow; a second point or a sign starts the next number, so "1.5.5" gives 1.5 and .5, and
        // "-1-2" gives -1 and -2.
        std::string text(1, static_cast<char>(c.unicode()));
        bool point = c == QLatin1Char('.');
        ++i;
        while (i < size) {
            const QChar d = data[i];
            if (isAsciiDigit(d)) {
                text += static_cast<char>(d.unicode());
                ++i;
            } else if (d == QLatin1Char('.') && !point) {
                point = true;
                text += '.';
                ++i;
            } else if (isExponent(d) && i + 1 < size) {
                text += static_cast<char>(d.unicode());
                ++i;
                if (isSign(data[i])) {
                    text += static_cast<char>(data[i].unicode());
                    ++i;
                }
            } else {
                break;
            }
        }
        const auto value = decimal(text);
        tokens.push_back(value ? Token { Token::Kind::Number, {}, *value } : Token { Token::Kind::Unusable });
    }
    return tokens;
}

// A point a path can hold: QPainterPath drops (with a warning) any coordinate of 1e128 or more,
// and what came after would then be drawn from the wrong place.
bool drawable(const QPointF& p)
{
    constexpr double limit = 1e128;
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) < limit && std::abs(p.y()) < limit;
}

class Interpreter
{
public:
    explicit Interpreter(std::vector<Token> tokens)
        : m_tokens(std::move(tokens))
    {
    }

    QPainterPath run()
    {
        while (m_next < m_tokens.size()) {
            const Token& token = m_tokens[m_next];
            if (token.kind == Token::Kind::Unusable) {
                break;
            }
            // A command letter only sets the active command; the numbers after it run it through
            // execute, one round of operands at a time, until the next letter.
            if (token.kind == Token::Kind::Command) {
                ++m_next;
                m_command = token.letter;
                // Close takes no operands and acts as soon as its letter is read; numbers straight
                // after it end the path, since a close as the active command is refused below.
                if (isClose(m_command)) {
                    close();
                    continue;
                }
                // Any other letter must be followed by a number: "M L" or a letter at the very end
                // stops here.
                if (!nextIsNumber()) {
                    break;
                }
                continue;
            }
            // Numbers before any command also end the path.
            if (m_command.isNull() || isClose(m_command) || !execute()) {
                break;
            }
        }
        return m_path;
    }

private:
    static bool isClose(QChar c) { return c == QLatin1Char('z') || c == QLatin1Char('Z'); }

    [[nodiscard]] bool nextIsNumber() const
    {
        return m_next < m_tokens.size() && m_tokens[m_next].kind == Token::Kind::Number;
    }

    // The next operand; 0 without consuming anything when a command or the end comes first.
    double operand()
    {
        if (m_next >= m_tokens.size()) {
            return 0;
        }
        const Token& token = m_tokens[m_next];
        if (token.kind == Token::Kind::Number) {
            ++m_next;
            return token.value;
        }
        if (token.kind == Token::Kind::Unusable) {
            // The flag is checked by every command before it touches the path, so the round that
            // met the token draws nothing.
            m_unusable = true;
        }
        return 0;
    }

    QPointF point(const QPointF& base)
    {
        const double x = operand();
        const double y = operand();
        // A relative command passes the current point as base, an absolute one the origin.
        return base + QPointF(x, y);
    }

    void close()
    {
        m_path.closeSubpath();
        // The next relative command measures from the subpath start.
        m_current = m_start;
        m_control.reset();
    }

    // Runs the current command once with fresh operands; false ends the path.
    bool execute()
    {
        const QChar command = m_command;
        const bool relative = command.isLower();
        // base is fixed when the round starts, so every operand pair of one c, s or q is measured
        // from the same point.
        const QPointF base = relative ? m_current : QPointF();
        switch (command.toLower().unicode()) {
        case 'm': {
            const QPointF p = point(base);
            if (m_unusable || !drawable(p)) {
                return false;
            }
            m_path.moveTo(p);
            m_start = m_current = p;
            m_control.reset();
            // Further pairs after a move draw lines.
            m_command = relative ? QLatin1Char('l') : QLatin1Char('L');
            return true;
        }
        case 'l': {
            const QPointF p = point(base);
            return lineTo(p);
        }
        case 'h': {
            const double x = base.x() + operand();
            return lineTo(QPointF(x, m_current.y()));
        }
        case 'v': {
            const double y = base.y() + operand();
            return lineTo(QPointF(m_current.x(), y));
        }
        case 'c': {
            const QPointF c1 = point(base);
            const QPointF c2 = point(base);
            const QPointF p = point(base);
            return cubicTo(c1, c2, p);
        }
        case 's': {
            // Reflects the previous cubic's second control point through the current point:
            // current (10,10) and control (8,6) give (12,14). After anything but a cubic, c1 is
            // the current point.
            const QPointF c1 = m_control ? 2 * m_current - *m_control : m_current;
            const QPointF c2 = point(base);
            const QPointF p = point(base);
            return cubicTo(c1, c2, p);
        }
        case 'q': {
            const QPointF c = point(base);
            const QPointF p = point(base);
            if (m_unusable || !drawable(c) || !drawable(p)) {
                return false;
            }
            m_path.quadTo(c, p);
            m_current = p;
            // An s after a quadratic gets no reflection, because the stored control is cleared
            // here.
            m_control.reset();
            return true;
        }
        case 'a': {
            const double rx = operand();
            const double ry = operand();
            const double angle = operand();
            // A flag counts as set for any nonzero value.
            const bool large = operand() != 0;
            const bool sweep = operand() != 0;
            const QPointF p = point(base);
            if (m_unusable || !drawable(p)) {
                return false;
            }
            return arcTo(rx, ry, angle, large, sweep, p);
        }
        // t, and any letter not handled above, reaches here and ends the path.
        default:
            return false;
        }
    }

    bool lineTo(const QPointF& p)
    {
        if (m_unusable || !drawable(p)) {
            return false;
        }
        m_path.lineTo(p);
        m_current = p;
        m_control.reset();
        return true;
    }

    bool cubicTo(const QPointF& c1, const QPointF& c2, const QPointF& p)
    {
        if (m_unusable || !drawable(c1) || !drawable(c2) || !drawable(p)) {
            return false;
        }
        m_path.cubicTo(c1, c2, p);
        m_current = p;
        // Kept so a following s can reflect it.
        m_control = c2;
        return true;
    }

    // The endpoint-to-centre conversion of an elliptical arc, drawn as up to four cubic curves
    // of at most a quarter turn each.
    bool arcTo(double rx, double ry, double angle, bool large, bool sweep, const QPointF& p2)
    {
        const QPointF p1 = m_current;
        // An arc back to its own start draws nothing and lets the path go on; a zero radius draws
        // a straight line.
        if (p2 == p1) {
            return true;
        }
        if (rx == 0 || ry == 0) {
            return lineTo(p2);
        }
        const double phi = angle * M_PI / 180.0;
        rx = std::abs(rx);
        ry = std::abs(ry);
        const double cosPhi = std::cos(phi);
        const double sinPhi = std::sin(phi);
        const double dx = (p1.x() - p2.x()) / 2;
        const double dy = (p1.y() - p2.y()) / 2;
        // Half the chord between the two points, rotated by minus the arc's angle into the
        // ellipse's own axes.
        const double x1 = cosPhi * dx + sinPhi * dy;
        const double y1 = -sinPhi * dx + cosPhi * dy;
        const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
        // Above 1 the radii are too small to reach both points, so both grow by sqrt(lambda) until
        // they just fit. Example: rx = ry = 1 from (0,0) to (4,0) gives x1 = -2 and lambda 4, so
        // both radii become 2.
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double rx2 = rx * rx;
        const double ry2 = ry * ry;
        double coef
            = std::sqrt(std::max(0.0, (rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / (rx2 * y1 * y1 + ry2 * x1 * x1)));
        // Of the two centres that fit, the sign picks the one giving the asked-for large-arc and
        // sweep pair.
        if (large == sweep) {
            coef = -coef;
        }
        const double cxp = coef * rx * y1 / ry;
        const double cyp = -coef * ry * x1 / rx;
        const QPointF centre(
            cosPhi * cxp - sinPhi * cyp + (p1.x() + p2.x()) / 2, sinPhi * cxp + cosPhi * cyp + (p1.y() + p2.y()) / 2);
        const double ux = (x1 - cxp) / rx;
        const double uy = (y1 - cyp) / ry;
        const double vx = (-x1 - cxp) / rx;
        const double vy = (-y1 - cyp) / ry;
        // theta1 is the start angle and delta the signed sweep, both worked out on the unit circle
        // once the radii are divided out.
        const double theta1 = std::atan2(uy, ux);
        double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        // The sweep is turned to the side the flag asks for: negative when sweep is 0, positive
        // when it is 1.
        if (!sweep && delta > 0) {
            delta -= 2 * M_PI;
        } else if (sweep && delta < 0) {
            delta += 2 * M_PI;
        }
        if (!std::isfinite(delta) || !std::isfinite(theta1) || !drawable(centre) || !std::isfinite(rx)
            || !std::isfinite(ry)) {
            return false;
        }
        // No sweep is longer than a full turn, so no arc takes more than four segments.
        const int segments = std::clamp(static_cast<int>(std::ceil(std::abs(delta) / (M_PI / 2) - 0.001)), 1, 4);
        const double step = delta / segments;
        // The usual control length for drawing an arc of angle step as one cubic: about 0.5523 for
        // a quarter turn.
        const double k = 4.0 / 3.0 * std::tan(step / 4);
        const auto rotate
            = [&](double a, double b) { return QPointF(cosPhi * a - sinPhi * b, sinPhi * a + cosPhi * b); };
        // at gives the point for angle t on the rotated ellipse and slope its tangent; each
        // control point sits k times the tangent from its end.
        const auto at = [&](double t) { return centre + rotate(rx * std::cos(t), ry * std::sin(t)); };
        const auto slope = [&](double t) { return rotate(-rx * std::sin(t), ry * std::cos(t)); };
        // Every segment is worked out before any is drawn, so an arc is drawn whole or not at all.
        std::array<std::array<QPointF, 3>, 4> curves;
        for (int i = 0; i < segments; ++i) {
            const double t1 = theta1 + i * step;
            const double t2 = t1 + step;
            // The last segment ends exactly on p2, so rounding cannot leave a gap before the next
            // command.
            const QPointF end = i == segments - 1 ? p2 : at(t2);
            const QPointF c1 = at(t1) + k * slope(t1);
            const QPointF c2 = at(t2) - k * slope(t2);
            if (!drawable(c1) || !drawable(c2) || !drawable(end)) {
                return false;
            }
            curves[static_cast<size_t>(i)] = { c1, c2, end };
        }
        for (int i = 0; i < segments; ++i) {
            const auto& [c1, c2, end] = curves[static_cast<size_t>(i)];
            m_path.cubicTo(c1, c2, end);
        }
        m_current = p2;
        m_control.reset();
        return true;
    }

    std::vector<Token> m_tokens;
    size_t m_next = 0;
    QPainterPath m_path;
    QPointF m_current;
    QPointF m_start;
    std::optional<QPointF> m_control;
    QChar m_command;
    bool m_unusable = false;
};

} // namespace

namespace SVGPath {

QPainterPath parse(QStringView data)
{
    return Interpreter(tokenize(data)).run();
}

} // namespace SVGPath
