#pragma once

#include <QWidget>

class PlainLabel;

// A short explanation between settings rows, in small secondary text that wraps.
class SettingsNote : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsNote(const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);

private:
    PlainLabel* m_label;
};
