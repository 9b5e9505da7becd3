#pragma once

#include "interview/InterviewModel.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <vector>

class AnimatedValue;

// The interview's progress: one short bar per question screen, the current one wider and in the
// accent colour, those answered before it in the interview's ink, the rest faint. Bars line up at
// the trailing edge. Changes move along the interview's curve; a bar that joins or leaves (the
// list of questions grows or shrinks with the answers) fades and scales from or to nothing,
// anchored at its trailing end.
class ProgressSegments : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height = 3;
    static constexpr int gap = 4;
    static constexpr int narrow = 12;
    static constexpr int wide = 22;

    enum class Kind { Current, Done, Ahead };

    // One bar as painted now.
    struct Drawn
    {
        QRectF rect;
        QColor colour;
        qreal opacity = 1;
    };

    explicit ProgressSegments(QWidget* parent = nullptr);
    ~ProgressSegments() override;

    [[nodiscard]] const InterviewModel::Steps& steps() const { return m_steps; }
    void setSteps(const InterviewModel::Steps& steps);
    // What bar `index` stands for under `steps`.
    [[nodiscard]] static Kind kind(const InterviewModel::Steps& steps, int index);

    [[nodiscard]] QList<Drawn> drawn() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Segment
    {
        AnimatedValue* width;
        AnimatedValue* presence;
        AnimatedValue* shade;
        QColor from;
        Kind to;
        bool leaving = false;
    };

    [[nodiscard]] QColor colour(Kind kind) const;
    [[nodiscard]] QColor colourOf(const Segment& segment) const;
    void apply(bool animated);
    void dropLeft();

    InterviewModel::Steps m_steps;
    std::vector<Segment> m_segments;
    bool m_set = false;
};
