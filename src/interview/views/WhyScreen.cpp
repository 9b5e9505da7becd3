/*
 * Assembles the screen as one column with no margins or spacing: the title, the diagram centred
 * between two 6-pixel gaps, the body, a spacer and the bar. The spacer is at least 12 pixels and
 * takes all spare height, so the bar stays at the bottom.
 */
#include "interview/views/WhyScreen.h"

#include "interview/views/BodyText.h"
#include "interview/views/ContinueBar.h"
#include "interview/views/SharedVersusYours.h"
#include "ui/PlainLabel.h"

#include <QVBoxLayout>

WhyScreen::WhyScreen(const Interview::Why& why, std::function<void()> next, std::function<void()> back, QWidget* parent)
    : QWidget(parent)
    , m_title(new PlainLabel(why.title))
    , m_diagram(new SharedVersusYours)
    , m_body(new BodyText(why.body))
    , m_bar(new ContinueBar(QStringLiteral("why"), std::move(back), std::move(next)))
{
    // Height-for-width in the policy makes parent layouts call heightForWidth, so the wrapping
    // body gets its full height at every width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The title is shown as it is: only the body reads "**" as bold.
    m_title->setObjectName(QStringLiteral("why.title"));
    m_title->setTextStyle(18, QFont::Bold);
    column->addWidget(m_title);

    column->addSpacing(6);
    m_diagram->setObjectName(QStringLiteral("why.diagram"));
    column->addWidget(m_diagram, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    m_body->setObjectName(QStringLiteral("why.body"));
    column->addWidget(m_body);

    column->addSpacerItem(new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addWidget(m_bar);
}

int WhyScreen::heightForWidth(int width) const
{
    // The column's height at this width: each item's height for that width plus the gaps.
    return layout()->totalHeightForWidth(width);
}
