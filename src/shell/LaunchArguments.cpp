/*
 * Turns the argument list into launch flags: the first argument starting with "--demo-state="
 * names the demonstration state, and each other flag is set only when some argument equals it
 * exactly.
 */
#include "shell/LaunchArguments.h"

const QString LaunchArguments::demoPrefix = QStringLiteral("--demo-state=");

LaunchArguments LaunchArguments::parse(const QStringList& arguments)
{
    LaunchArguments parsed;
    for (const QString& argument : arguments) {
        // Once a state is set, later prefixed arguments are skipped, so "--demo-state=a
        // --demo-state=b" gives "a".
        if (!parsed.demoState && argument.startsWith(demoPrefix)) {
            parsed.demoState = argument.mid(demoPrefix.size());
        }
    }
    parsed.popover = arguments.contains(QStringLiteral("--popover"));
    parsed.menu = arguments.contains(QStringLiteral("--menu"));
    parsed.demoSettings = arguments.contains(QStringLiteral("--demo-settings"));
    parsed.light = arguments.contains(QStringLiteral("--light"));
    parsed.dark = arguments.contains(QStringLiteral("--dark"));
    return parsed;
}
