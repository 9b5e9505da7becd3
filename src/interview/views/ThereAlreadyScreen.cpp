/*
 * Assembles the screen as one column with no margins or spacing: the title, the picture centred
 * between two 16-pixel gaps, the body, a spacer and the bar. The spacer is at least 12 pixels and
 * takes all spare height, so the bar stays at the bottom.
 */
#include "interview/views/ThereAlreadyScreen.h"

#include "interview/Interview.h"
#include "interview/views/BodyText.h"
#include "interview/views/ContinueBar.h"
#include "interview/views/HotspotPicture.h"
#include "ui/PlainLabel.h"

#include <QVBoxLayout>

ThereAlreadyScreen::ThereAlreadyScreen(
    const QString& body, std::function<void()> next, std::function<void()> back, QWidget* parent)
    : QWidget(parent)
    , m_title(new PlainLabel(Interview::thereAlreadyTitle))
    , m_picture(new HotspotPicture)
    , m_body(new BodyText(body))
    , m_bar(new ContinueBar(QStringLiteral("there"), std::move(back), std::move(next)))
{
    // With height-for-width in the policy, parent layouts ask heightForWidth, so the wrapping body
    // is never cut short at narrow widths.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_title->setObjectName(QStringLiteral("there.title"));
    m_title->setTextStyle(18, QFont::Bold);
    column->addWidget(m_title);

    column->addSpacing(16);
    m_picture->setObjectName(QStringLiteral("there.picture"));
    column->addWidget(m_picture, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    m_body->setObjectName(QStringLiteral("there.body"));
    column->addWidget(m_body);

    column->addSpacerItem(new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addWidget(m_bar);
}

int ThereAlreadyScreen::heightForWidth(int width) const
{
    // The column's height at this width: each item's height for that width plus the fixed gaps and
    // spacer.
    return layout()->totalHeightForWidth(width);
}
