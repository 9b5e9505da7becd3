#pragma once

#include <QWidget>

class PlainLabel;

// The small caption over a group of rows ("Status", "Server", "Route").
class SectionHeader : public QWidget
{
    Q_OBJECT
public:
    explicit SectionHeader(const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] QString title() const;
    void setTitle(const QString& title);

private:
    PlainLabel* m_title;
};
