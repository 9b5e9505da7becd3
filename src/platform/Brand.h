#pragma once

#include <QString>
#include <QUrl>

#include <optional>

struct BuildInfo;

// The product's identity as users see it.
namespace Brand {

// Shown in titles, messages, prompts and notifications; also the comment of the application's
// SSH key and the User-Agent of the usage counter.
inline const QString name = QStringLiteral("Skerrow");

// The build's help page, with "#section" appended when a section is given. Callers pass fixed
// section names of letters, digits and hyphens.
QUrl helpURL(const BuildInfo& build, const std::optional<QString>& section = std::nullopt);

} // namespace Brand
