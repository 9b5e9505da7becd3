#pragma once

#include "platform/Clipboard.h"

#include <QStringList>

// A clipboard of the test's own: holds what the test or the code under test put there, and
// records every text written to it.
class FakeClipboard : public Clipboard
{
public:
    explicit FakeClipboard(std::optional<QString> text = std::nullopt)
        : m_text(std::move(text))
    {
    }

    [[nodiscard]] std::optional<QString> text() const override { return m_text; }
    void setText(const QString& text) override
    {
        m_text = text;
        m_written.append(text);
    }

    // What the test puts on the clipboard; absent empties it.
    void put(std::optional<QString> text) { m_text = std::move(text); }
    [[nodiscard]] const QStringList& written() const { return m_written; }

private:
    std::optional<QString> m_text;
    QStringList m_written;
};
