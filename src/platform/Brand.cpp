#include "platform/Brand.h"

#include "platform/BuildInfo.h"

namespace Brand {

QUrl helpURL(const BuildInfo& build, const std::optional<QString>& section)
{
    if (!section) {
        return build.helpPage;
    }
    // Appended as text: the address must come out as the page plus "#" plus the section,
    // whatever QUrl would make of an existing fragment.
    return QUrl(build.helpPage.toString() + QLatin1Char('#') + *section);
}

} // namespace Brand
