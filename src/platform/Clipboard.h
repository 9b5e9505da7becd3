#pragma once

#include <QString>

#include <optional>

// The general clipboard's plain text.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    // Absent when the clipboard holds no text.
    [[nodiscard]] virtual std::optional<QString> text() const = 0;
    // Replaces the clipboard's contents with `text` as plain text.
    virtual void setText(const QString& text) = 0;
};
