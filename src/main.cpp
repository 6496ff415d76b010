/*
 * Hands runProgram and the window host to platformMain and exits with its result.
 */
#include "platform/host.h"
#include "platform/window_host.h"
#include "shell/program.h"

int main(int argc, char** argv) { return platformMain(argc, argv, runProgram, windowHost()); }
