/*
 * Passes the process's arguments to TunnelMain::run and returns its exit status.
 */
#include "shell/TunnelMain.h"

int main(int argc, char** argv)
{
    return TunnelMain::run(argc, argv);
}
