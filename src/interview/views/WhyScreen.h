#pragma once

#include "interview/Interview.h"

#include <QWidget>

#include <functional>

class BodyText;
class ContinueBar;
class PlainLabel;
class SharedVersusYours;

// The interview's screen on why a server of one's own helps: its title, the shared-versus-yours
// diagram, the explanation (bold where its text marks it) and a bar with Back and Continue.
// It holds no state and calls no model: the two buttons run the actions given.
class WhyScreen : public QWidget
{
    Q_OBJECT
public:
    WhyScreen(
        const Interview::Why& why, std::function<void()> next, std::function<void()> back, QWidget* parent = nullptr);

    [[nodiscard]] PlainLabel* title() const { return m_title; }
    [[nodiscard]] SharedVersusYours* diagram() const { return m_diagram; }
    [[nodiscard]] BodyText* body() const { return m_body; }
    [[nodiscard]] ContinueBar* bar() const { return m_bar; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

private:
    PlainLabel* m_title;
    SharedVersusYours* m_diagram;
    BodyText* m_body;
    ContinueBar* m_bar;
};
