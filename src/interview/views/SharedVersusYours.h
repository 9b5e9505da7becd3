#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <array>

class AnimatedValue;
class Breathing;
class TimeSource;

// The why screen's diagram: on the left ten people wired to one shared VPN server, which gets
// blocked for all of them at once; on the right the user alone, their own server with a line
// of traffic flowing to it, glowing. Below it two captions.
//
// It plays once, the first time it is shown, as five steps on the shared time source: the people
// pop up (0.12 s), their wires draw (0.3 s), the user's side appears (1 s), the shared server is
// blocked (1.8 s) and the own server starts to glow (2.2 s). The steps belong to the widget, so
// one that falls due after it is gone does nothing, and each only ever turns its state on. With
// motion reduced, or under a still ancestor, the finished picture shows at once, without glow or
// moving dashes. The diagram takes no input.
class SharedVersusYours : public QWidget
{
    Q_OBJECT
public:
    // The drawing's own size, in pixels; the widget is as wide and centres it.
    static constexpr QSizeF canvas { 288, 120 };
    // Where the ten people stand on the canvas.
    static const std::array<QPointF, 10> dots;
    static constexpr QPointF sharedServer { 98, 58 };
    static constexpr QPointF user { 178, 58 };
    static constexpr QPointF ownServer { 256, 58 };
    static constexpr QPointF flowFrom { 184, 58 };
    static constexpr QPointF flowTo { 242, 58 };

    // The steps' times after the diagram first shows, in milliseconds.
    static constexpr int peopleAt = 120;
    static constexpr int wiresAt = 300;
    static constexpr int mineAt = 1000;
    static constexpr int blockedAt = 1800;
    static constexpr int glowAt = 2200;

    struct State
    {
        bool people = false;
        bool wires = false;
        bool mine = false;
        bool blocked = false;
        bool glow = false;
        friend bool operator==(const State&, const State&) = default;
    };

    static const QString accessibleText;

    explicit SharedVersusYours(QWidget* parent = nullptr);
    ~SharedVersusYours() override;

    // The red of a blocked server.
    [[nodiscard]] static QColor red();
    // A straight wire from `from` to `to`, and the two diagonals of `box` (top-left to
    // bottom-right first).
    [[nodiscard]] static QPainterPath wire(QPointF from, QPointF to);
    [[nodiscard]] static QPainterPath cross(const QRectF& box);
    // The flowing line's dash phase at `ms` on the time source: the dashes march from its start
    // towards its end at 16 pixels a second, and the phase comes round each whole second.
    [[nodiscard]] static qreal dashPhase(qint64 ms);

    [[nodiscard]] State state() const { return m_state; }
    // What shows now: person i's scale, how much of wire i is drawn, how far the wires have
    // turned red, how much of the cross is drawn (also how far the server and caption have
    // turned), how far the user's side has come in, and the glow's level.
    [[nodiscard]] qreal personScale(int i) const;
    [[nodiscard]] qreal wireDrawn(int i) const;
    [[nodiscard]] qreal wiresRed() const;
    [[nodiscard]] qreal blockedShare() const;
    [[nodiscard]] qreal mineShare() const;
    [[nodiscard]] qreal glowLevel() const;
    // Whether the dashes are moving.
    [[nodiscard]] bool flowRunning() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void play();
    void showPeople();
    void showWires();
    void showMine();
    void showBlocked();
    void startGlow();
    void updateFlow();
    [[nodiscard]] bool still() const;
    [[nodiscard]] int captionHeight() const;
    void paintCaptions(QPainter& p, qreal top) const;

    State m_state;
    bool m_played = false;
    std::array<AnimatedValue*, 10> m_people {};
    std::array<AnimatedValue*, 10> m_wires {};
    AnimatedValue* m_red;
    AnimatedValue* m_blocked;
    AnimatedValue* m_mine;
    Breathing* m_glow;
    // Frames held while the dashes move.
    QPointer<TimeSource> m_flowSource;
};
