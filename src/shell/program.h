#pragma once
// The program itself, as the host starts it after the platform is set up.
int runProgram();
/// Fills programHooks with the shell's routines (menu enables and status
/// line, display values, idle tick); the first step of runProgram.
void installProgramHooks();
/// Every routine the running program hangs into the models and the platform
/// (timer tick, storage marks, idle tick, curve points and their drawing, the
/// hook table), as runProgram does once the store is open; benchmarks that
/// measure the program's own path install the same.
void installProgramRoutines();
/// What a stop signal (SIGTERM, SIGINT, SIGHUP) does before the process ends:
/// the data file is completed and the configuration saved, asking nothing; a
/// box on the way (a write that fails) goes to stderr instead.
void endOnStopSignal();
