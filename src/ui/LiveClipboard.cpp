/*
 * Reads and writes plain text on the system clipboard, not on the selection.
 */
#include "ui/LiveClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

std::optional<QString> LiveClipboard::text() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // An empty clipboard, or one that holds no text, gives nullopt rather than an empty string.
    if (!data || !data->hasText()) {
        return std::nullopt;
    }
    return data->text();
}

void LiveClipboard::setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}
