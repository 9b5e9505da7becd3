#pragma once

#include <QWidget>

#include <functional>

class BodyText;
class ContinueBar;
class HotspotPicture;
class PlainLabel;

// The interview's screen for someone already in China or another restricted country: its title,
// a phone sharing its connection with a laptop, the advice to set up over the phone's roaming
// data (bold where its text marks it) and a bar with Back and Continue. It holds no state and
// calls no model: the two buttons run the actions given.
class ThereAlreadyScreen : public QWidget
{
    Q_OBJECT
public:
    ThereAlreadyScreen(
        const QString& body, std::function<void()> next, std::function<void()> back, QWidget* parent = nullptr);

    [[nodiscard]] PlainLabel* title() const { return m_title; }
    [[nodiscard]] HotspotPicture* picture() const { return m_picture; }
    [[nodiscard]] BodyText* body() const { return m_body; }
    [[nodiscard]] ContinueBar* bar() const { return m_bar; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

private:
    PlainLabel* m_title;
    HotspotPicture* m_picture;
    BodyText* m_body;
    ContinueBar* m_bar;
};
