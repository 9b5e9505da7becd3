#pragma once

#include <QPointer>
#include <QWidget>

class TimeSource;

// A small spinning progress indicator: twelve spokes whose brightness runs round once a second.
// It always takes its room; while not spinning it draws nothing, so that showing it moves nothing
// beside it. It runs on the shared time source and asks for frames only while it spins and is
// visible.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int period = 1000;
    static constexpr int spokes = 12;

    explicit Spinner(int side = 16, QWidget* parent = nullptr);
    ~Spinner() override;

    [[nodiscard]] bool isSpinning() const { return m_spinning; }
    void setSpinning(bool spinning);
    // The spoke drawn brightest now.
    [[nodiscard]] int leadingSpoke() const;

    [[nodiscard]] QSize sizeHint() const override { return { m_side, m_side }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateFrames();

    int m_side;
    bool m_spinning = false;
    QPointer<TimeSource> m_source;
};
