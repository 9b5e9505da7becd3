#pragma once

#include <QString>

// The files shipped beside the program (helper scripts, the server installer, icons, flags,
// acknowledgements).
namespace Resources {

// The full path of resource `name` (which may hold a sub-folder, such as "flags/jp.svg").
QString path(const QString& name);

// The folder resources are read from: $SKERROW_RESOURCES, else ../share/skerrow beside the
// installed program, else the source tree's resources/ folder of the build it came from.
QString root();

} // namespace Resources
