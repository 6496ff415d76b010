#pragma once
// kvor-export: data files into the program's export formats or CSV from the
// command line, with the program's own loader and writers.

// Exit status: 0 every input done, 1 an input failed, 2 bad options.
int runExportTool(int argc, char** argv);
