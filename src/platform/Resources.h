#pragma once

#include <QString>

// The files shipped beside the program (helper scripts, the server installer, icons, flags,
// acknowledgements).
namespace Resources {

// The full path of resource `name` (which may hold a sub-folder, such as "flags/jp.svg").
QString path(const QString& name);

// The folder resources are read from: $SKERROW_RESOURCES, else ../share/skerrow beside the
// installed program, else <build>/share/skerrow of the build it came from, where the build stages
// them as a bundle holds them (src/platform/extra.cmake). Never the source tree: the helper's
// files are found from here by the bundle's rule (tunnel/HelperFiles.h), which leads outside a
// folder that is not laid out like a bundle.
QString root();

} // namespace Resources
