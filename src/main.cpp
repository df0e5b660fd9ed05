/*
 * Hands the process arguments to RunProgramMain and returns its result as the exit status.
 */
#include "shell/entry.h"

int main(int argc, char** argv) { return RunProgramMain(argc, argv); }
