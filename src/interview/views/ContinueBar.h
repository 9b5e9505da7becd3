#pragma once

#include <QWidget>

#include <functional>

class BarButton;

// The bottom bar of the interview's explanatory screens: "‹ Back" at the leading edge and a
// prominent "Continue" at the trailing one, each calling the action it was given.
class ContinueBar : public QWidget
{
    Q_OBJECT
public:
    // `name` prefixes the buttons' object names ("<name>.back", "<name>.continue").
    ContinueBar(const QString& name, std::function<void()> back, std::function<void()> next, QWidget* parent = nullptr);

    [[nodiscard]] BarButton* backButton() const { return m_back; }
    [[nodiscard]] BarButton* continueButton() const { return m_continue; }

private:
    BarButton* m_back;
    BarButton* m_continue;
};
