#pragma once

#include "builder/BuildProblem.h"

#include <QList>
#include <QWidget>

#include <functional>

class PlainLabel;
class QHBoxLayout;
class ServerBuilder;

// The set-up page's problem: the warning sign and the message (plain text, as the builder gives
// it), the note while the tunnel is paused, and one button per action, the first prominent.
class ProblemScreen : public QWidget
{
    Q_OBJECT
public:
    using Run = std::function<void(BuildProblem::Action)>;

    ProblemScreen(ServerBuilder& builder, Run run, QWidget* parent = nullptr);

    void refresh(const BuildProblem& problem);

private:
    ServerBuilder& m_builder;
    Run m_run;
    PlainLabel* m_message;
    PlainLabel* m_paused;
    QHBoxLayout* m_buttons;
    QList<BuildProblem::Action> m_actions;
    bool m_made = false;
};
