#pragma once

#include <QWidget>

class Spinner;

// A stage's mark in the build's stage list, in a 14 × 14 box: a white check on an accent disc
// for a stage that is done, a small spinner for the running one, an empty circle for one to come.
class StageIcon : public QWidget
{
    Q_OBJECT
public:
    enum class Mark { done, running, waiting };

    explicit StageIcon(QWidget* parent = nullptr);

    [[nodiscard]] Mark mark() const { return m_mark; }
    void setMark(Mark mark);

    [[nodiscard]] QSize sizeHint() const override { return { 14, 14 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mark m_mark = Mark::waiting;
    Spinner* m_spinner;
};
