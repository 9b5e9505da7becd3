#pragma once

#include <QUrl>

// Opens pages and files in the user's default application (the browser for web addresses).
class Browser
{
public:
    virtual ~Browser() = default;

    // false when nothing could be opened.
    virtual bool open(const QUrl& url) = 0;
};
