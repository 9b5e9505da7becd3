#include "platform/Brand.h"

#include "platform/BuildInfo.h"

namespace Brand {

QUrl helpURL(const std::optional<QString>& section)
{
    return helpURL(section, BuildInfo::bundled());
}

QUrl helpURL(const std::optional<QString>& section, const BuildInfo& info)
{
    if (!section) {
        return info.helpPage;
    }
    // Appended as text: the address must come out as the page plus "#" plus the section,
    // whatever QUrl would make of an existing fragment.
    return QUrl(info.helpPage.toString() + QLatin1Char('#') + *section);
}

} // namespace Brand
