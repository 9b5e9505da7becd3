#pragma once

#include <QString>

// The application as a relocatable folder: the program in bin/, the resources and the identity
// file in share/skerrow/. Moving the folder moves the application; the updater swaps it whole.
namespace Bundle {

// The folder of the running copy: the program's folder's parent.
QString running();

// The program to start a copy of the bundle at `bundleDir`.
QString program(const QString& bundleDir);

// "<bundle>/share/skerrow/bundle.json": the application id, the build number, the version text,
// the update public key and the update feed, in the JSON form BuildInfo reads. Other copies and
// the updater learn a bundle's identity from it without running the bundle.
QString identityFile(const QString& bundleDir);

} // namespace Bundle
