#pragma once

#include "platform/Browser.h"

#include <QList>

// Records every address it is asked to open and opens nothing.
class FakeBrowser : public Browser
{
public:
    bool open(const QUrl& url) override
    {
        m_opened.append(url);
        return m_succeeds;
    }

    // What open() answers from now on (true at first).
    void setSucceeds(bool succeeds) { m_succeeds = succeeds; }
    [[nodiscard]] const QList<QUrl>& opened() const { return m_opened; }

private:
    QList<QUrl> m_opened;
    bool m_succeeds = true;
};
