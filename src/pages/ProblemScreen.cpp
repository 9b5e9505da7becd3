/*
 * Shows one build problem: a message row, a paused-tunnel note and a row of action buttons. The
 * constructor builds the fixed parts once. refresh fills in the message and the note on every
 * call, and rebuilds the buttons only when the action list differs from the last one; each button
 * sends its action to the run callback.
 */
#include "pages/ProblemScreen.h"

#include "builder/ServerBuilder.h"
#include "pages/SetupView.h"
#include "ui/PanelButton.h"
#include "ui/PlainLabel.h"
#include "ui/SymbolLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Gives each button's object name its suffix, as in problem.tryAgain; a value outside the listed
// cases gets the generic key after the switch.
QString actionKey(BuildProblem::Action action)
{
    switch (action) {
    case BuildProblem::Action::tryAgain:
        return QStringLiteral("tryAgain");
    case BuildProblem::Action::cancel:
        return QStringLiteral("cancel");
    case BuildProblem::Action::deleteServer:
        return QStringLiteral("deleteServer");
    case BuildProblem::Action::copyDetails:
        return QStringLiteral("copyDetails");
    case BuildProblem::Action::openBilling:
        return QStringLiteral("openBilling");
    case BuildProblem::Action::getAPIKey:
        return QStringLiteral("getAPIKey");
    case BuildProblem::Action::tryAnotherLocation:
        return QStringLiteral("tryAnotherLocation");
    case BuildProblem::Action::dismiss:
        return QStringLiteral("dismiss");
    }
    return QStringLiteral("action");
}

} // namespace

ProblemScreen::ProblemScreen(ServerBuilder& builder, Run run, QWidget* parent)
    : QWidget(parent)
    , m_builder(builder)
    , m_run(std::move(run))
{
    setObjectName(QStringLiteral("setup.problem"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* messageRow = new QHBoxLayout;
    messageRow->setSpacing(10);
    auto* icon = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 13);
    icon->setObjectName(QStringLiteral("problem.icon"));
    icon->setInk(Ink::named(Theme::Named::Orange));
    messageRow->addWidget(icon, 0, Qt::AlignTop);
    m_message = new PlainLabel;
    m_message->setObjectName(QStringLiteral("problem.message"));
    m_message->setTextStyle(12);
    messageRow->addWidget(m_message, 1, Qt::AlignTop);
    column->addLayout(messageRow);

    m_paused = new PlainLabel(ServerBuilder::tunnelPausedNote());
    m_paused->setObjectName(QStringLiteral("problem.paused"));
    m_paused->setTextStyle(11);
    m_paused->setInk(Ink::secondary());
    column->addWidget(m_paused);

    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    // This stretch stays at index 0, so the buttons sit at the right; a rebuild removes everything
    // after it.
    m_buttons->addStretch(1);
    column->addLayout(m_buttons);
}

void ProblemScreen::refresh(const BuildProblem& problem)
{
    m_message->setText(problem.message);
    m_message->setAccessibleName(problem.message);
    // Follows the builder's tunnel state on each refresh, whether or not the buttons change.
    m_paused->setVisible(m_builder.tunnelPaused());
    // The buttons are known by their actions: the same actions keep the same buttons.
    if (m_made && problem.actions == m_actions) {
        return;
    }
    m_made = true;
    m_actions = problem.actions;
    while (m_buttons->count() > 1) {
        QLayoutItem* item = m_buttons->takeAt(1);
        // The layout item does not own its widget, so both are deleted.
        delete item->widget();
        delete item;
    }
    bool first = true;
    for (const BuildProblem::Action action : problem.actions) {
        auto* button = new PanelButton(SetupView::label(action),
            first ? PanelButton::Style::Prominent : PanelButton::Style::Bordered, PanelButton::Size::Small,
            [this, action] { m_run(action); });
        button->setObjectName(QStringLiteral("problem.") + actionKey(action));
        m_buttons->addWidget(button);
        first = false;
    }
}
