#include "ui/TimeSource.h"

#include "ui/LiveTimeSource.h"

namespace {

TimeSource* installed = nullptr;

} // namespace

TimeSource::~TimeSource()
{
    if (installed == this) {
        installed = nullptr;
    }
}

void TimeSource::holdFrames()
{
    if (m_holds++ == 0) {
        framesWanted(true);
    }
}

void TimeSource::releaseFrames()
{
    if (m_holds == 0) {
        return;
    }
    if (--m_holds == 0) {
        framesWanted(false);
    }
}

TimeSource& TimeSource::shared()
{
    if (installed) {
        return *installed;
    }
    static LiveTimeSource* live = new LiveTimeSource();
    return *live;
}

void TimeSource::setShared(TimeSource* source)
{
    installed = source;
}
