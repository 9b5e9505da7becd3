#pragma once

#include <QWidget>

// The panel's rounded sheet. Its height is what the panel animates; the page sits on it from the
// top and is cut off at its lower edge, so the window never has to be resized frame by frame.
class PanelBackground : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cornerRadius = 12;

    explicit PanelBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
