// VelBuild: builds a setup package from a project file, or shows what a package holds.
#include <windows.h>

#include "builder/command.h"

int wmain(int argc, wchar_t** argv) { return vel::builder::RunCommand(argc, argv); }
