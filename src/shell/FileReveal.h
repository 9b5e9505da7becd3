#pragma once

#include <QString>

#include <chrono>

class QDBusConnection;

// Shows a file selected in a window of the desktop's file manager, through the freedesktop
// org.freedesktop.FileManager1 service.
namespace FileReveal {

// false when no file manager answered within `timeout`; the caller then opens the folder.
bool showItem(
    const QDBusConnection& bus, const QString& path, std::chrono::milliseconds timeout = std::chrono::seconds(3));

} // namespace FileReveal
