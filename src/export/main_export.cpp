/*
 * Hands the command line to runExportTool, whose result becomes the exit status.
 */
#include "export/export_tool.h"

int main(int argc, char** argv) {
  return runExportTool(argc, argv);
}
