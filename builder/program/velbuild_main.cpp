// VelBuild: builds a setup package from a project file, or shows what a package holds.
#include <string>
#include <vector>

#include "builder/command.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  return vel::builder::RunCommand(std::vector<std::wstring>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#else
#include "builder/console_output.h"
#include "builder/utf8_text.h"

// The arguments arrive as bytes; a path that is not UTF-8 text could not be
// named again after decoding, so it is refused rather than guessed at.
int main(int argc, char** argv) {
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) {
    std::wstring text;
    if (!vel::builder::DecodeUtf8(argv[i], text)) {
      vel::builder::WriteErr(L"VelBuild: argument " + std::to_wstring(i) + L" is not UTF-8 text\n");
      return 2;
    }
    args.push_back(std::move(text));
  }
  return vel::builder::RunCommand(args);
}
#endif
