#pragma once

#include <QAbstractButton>

class AnimatedValue;

// An on/off switch: a rounded track, accent-filled when on, with a white knob that slides across
// (ease-in-out, 0.2 s). Clicking or pressing space flips it and emits toggled() at once; the
// owner that keeps the truth elsewhere sets it back with setChecked() under a QSignalBlocker
// when the change was not taken.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr QSize size { 36, 20 };
    static constexpr int slideDuration = 200;

    explicit ToggleSwitch(QWidget* parent = nullptr);

    // Where the knob is drawn now: 0 at the off end, 1 at the on end.
    [[nodiscard]] qreal knobPosition() const;
    // The knob's square at a position.
    [[nodiscard]] QRectF knobRect(qreal position) const;

    [[nodiscard]] QSize sizeHint() const override { return size; }
    [[nodiscard]] QSize minimumSizeHint() const override { return size; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    AnimatedValue* m_knob;
    bool m_keyboardFocus = false;
};
