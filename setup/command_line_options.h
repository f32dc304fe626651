#pragma once
// The options of the setup's command line. Options start with "/" or "-";
// the letter after the prefix decides, case-insensitively; later occurrences
// overwrite earlier ones; unknown options are ignored. Other arguments
// (NAME=VALUE, $NAME=STATE) are left for the preparation steps.
#include <string>

namespace vel {

// The online documentation of the command line: /? shows built-in string 489
// with this address for its %s, /help opens it.
inline constexpr const wchar_t* kCommandLineHelpAddress = L"https://velsetup.example/docs/command-line";

// Applies arguments 1 to count - 1 to SetupState. False means stop now: /? or
// /help was given (the exit code is then 9); options after it are not applied.
bool ParseCommandLine(size_t count, const std::wstring* arguments);

// Opens kCommandLineHelpAddress with the shell (verb "open", normal window).
void OpenCommandLineHelp();

}  // namespace vel
