#pragma once
// The command line of VelBuild:
//   VelBuild PROJECT.toml [-o OUTPUT] [--runtime SETUP.EXE] [-q]
//   VelBuild inspect PACKAGE
// Exit codes: 0 done, 1 the build or the inspection failed (the message says
// why), 2 the command line is wrong.
#include <string>
#include <vector>

namespace vel::builder {

// args: the arguments after the program's name.
int RunCommand(const std::vector<std::wstring>& args);

}  // namespace vel::builder
