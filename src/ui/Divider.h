#pragma once

#include <QWidget>

// A thin horizontal rule between parts of a page, inset from the sides by its margins.
class Divider : public QWidget
{
    Q_OBJECT
public:
    explicit Divider(QMargins margins = QMargins(14, 0, 14, 0), QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
