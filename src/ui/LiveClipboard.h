#pragma once

#include "platform/Clipboard.h"

// The desktop's clipboard through QClipboard.
class LiveClipboard : public Clipboard
{
public:
    [[nodiscard]] std::optional<QString> text() const override;
    void setText(const QString& text) override;
};
