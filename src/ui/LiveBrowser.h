#pragma once

#include "platform/Browser.h"

// Opens addresses and files with the desktop's default application.
class LiveBrowser : public Browser
{
public:
    bool open(const QUrl& url) override;
};
