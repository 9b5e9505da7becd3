/*
 * Builds a row of two BarButtons: Back, then a stretch, then Continue at the trailing end. Their
 * object names come from `name`, and each click calls the action given to the constructor.
 */
#include "interview/views/ContinueBar.h"

#include "interview/views/BarButton.h"

#include <QHBoxLayout>

ContinueBar::ContinueBar(const QString& name, std::function<void()> back, std::function<void()> next, QWidget* parent)
    : QWidget(parent)
    , m_back(new BarButton(QStringLiteral("\u2039 Back"), BarButton::Style::Plain))
    , m_continue(new BarButton(QStringLiteral("Continue"), BarButton::Style::Prominent))
{
    setObjectName(name + QStringLiteral(".bar"));
    setMinimumHeight(28);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_back->setObjectName(name + QStringLiteral(".back"));
    // Its text lines up with the title above it, as on the question screens.
    m_back->setLeadingFlush(true);
    // The action is moved into the lambda. An empty std::function is checked first, so a bar with
    // no action for a button ignores its clicks.
    connect(m_back, &QAbstractButton::clicked, this, [back = std::move(back)] {
        if (back) {
            back();
        }
    });
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    row->addStretch(1);

    m_continue->setObjectName(name + QStringLiteral(".continue"));
    connect(m_continue, &QAbstractButton::clicked, this, [next = std::move(next)] {
        if (next) {
            next();
        }
    });
    row->addWidget(m_continue, 0, Qt::AlignVCenter);
}
