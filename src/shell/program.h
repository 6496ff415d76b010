#pragma once
// The program itself, as the host starts it after the platform is set up.
int runProgram();
