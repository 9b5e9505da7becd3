#pragma once

#include <QWidget>

class AnimatedValue;

// The selection mark at the end of an answer row: a circle for a question with one answer, a
// rounded square for one that allows several. Switched on, it fills with the accent colour while
// a white check draws itself from its left end, both on the interview's curve.
class Mark : public QWidget
{
    Q_OBJECT
public:
    Mark(bool multi, bool on, QWidget* parent = nullptr);

    [[nodiscard]] bool isMulti() const { return m_multi; }
    [[nodiscard]] bool isOn() const { return m_on; }
    void setOn(bool on);
    // How far the mark is on now (0 to 1): the fill's share and the check's drawn length.
    [[nodiscard]] qreal share() const;
    // The corner radius of its outline: 9 (a circle) or 6.
    [[nodiscard]] qreal cornerRadius() const { return m_multi ? 6 : 9; }

    [[nodiscard]] QSize sizeHint() const override { return { 18, 18 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_multi;
    bool m_on;
    AnimatedValue* m_share;
};
