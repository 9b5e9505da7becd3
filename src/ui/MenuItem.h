#pragma once

#include "ui/HoverButton.h"

class PlainLabel;

// The panel's menu-like text command ("Import Server Profile…"): a hover button whose label is
// the title at the leading edge.
class MenuItem : public HoverButton
{
    Q_OBJECT
public:
    MenuItem(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

    [[nodiscard]] QString title() const;
    void setTitle(const QString& title);

private:
    PlainLabel* m_title;
};
