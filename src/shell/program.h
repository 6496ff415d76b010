#pragma once
// The program itself, as the host starts it after the platform is set up.
int runProgram();
/// Fills programHooks with the shell's routines (menu enables and status
/// line, display values, idle tick); the first step of runProgram.
void installProgramHooks();
