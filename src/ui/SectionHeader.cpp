/*
 * Builds a caption from one label in a vertical layout with fixed margins. title() and setTitle()
 * read and write that label's text directly, so no separate copy of the title is kept.
 */
#include "ui/SectionHeader.h"

#include "ui/PlainLabel.h"

#include <QVBoxLayout>

SectionHeader::SectionHeader(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(new PlainLabel(title, this))
{
    m_title->setObjectName(QStringLiteral("sectionHeader.title"));
    m_title->setTextStyle(12, QFont::DemiBold);
    m_title->setInk(Ink::secondary());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 4);
    layout->setSpacing(0);
    layout->addWidget(m_title);
}

QString SectionHeader::title() const
{
    return m_title->text();
}

void SectionHeader::setTitle(const QString& title)
{
    m_title->setText(title);
}
