#pragma once

#include "platform/Browser.h"

#include <QList>
#include <QUrl>

// A browser that opens nothing and remembers every page it was asked to open.
class RecordingBrowser : public Browser
{
public:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }

    QList<QUrl> opened;
};
