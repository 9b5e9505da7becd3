#pragma once

#include "ui/PlainLabel.h"

// A red error text on the panel, wrapped over as many lines as it needs and never cut. The text
// comes from outside (the tunnel side, a refused hand-off code) and is shown as plain text.
// Clicking it dismisses it: clicked() asks the owner to clear it in its model.
class ErrorLine : public PlainLabel
{
    Q_OBJECT
public:
    explicit ErrorLine(const QString& text = QString(), QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_pressed = false;
};
