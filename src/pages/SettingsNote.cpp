/*
 * Builds the note widget: one small label in secondary ink inside a vertical layout with side
 * padding. The text getter and setter read and write that label directly.
 */
#include "pages/SettingsNote.h"

#include "ui/PlainLabel.h"

#include <QVBoxLayout>

SettingsNote::SettingsNote(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_label(new PlainLabel(text))
{
    m_label->setObjectName(QStringLiteral("text"));
    m_label->setTextStyle(12);
    m_label->setInk(Ink::secondary());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 4, 14, 4);
    column->setSpacing(0);
    column->addWidget(m_label);
}

QString SettingsNote::text() const
{
    return m_label->text();
}

void SettingsNote::setText(const QString& text)
{
    m_label->setText(text);
}
