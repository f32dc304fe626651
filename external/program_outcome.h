#pragma once
// What a206 and a205 share: the run's folder for their files, the output
// file named after the action, LastStdout and the judgement of the exit code.
#include <cstdint>
#include <string>

#include "engine/action_handlers.h"
#include "external/run_program.h"

namespace vel {

struct SetupDatabase;
struct Record;

// The preinstall folder (413 PreinstallFolder), created when missing; a
// folder created here is deleted with its contents when the run ends.
// Empty when it cannot be created.
std::wstring ProgramFilesFolder(SetupDatabase& db);

// The action's name as a file name: characters not allowed in a name, and
// path separators, become "_".
std::wstring ActionFileName(const Record& action);

// 497 LastStdout := the output file's content in the OEM code page, line
// ends as "\n", without leading and trailing white space. After a program
// with secret arguments the variable stays hidden from the trace log.
void PublishOutput(SetupDatabase& db, const std::wstring& outputFile, bool secret);

// Runs the launch (the progress display busy while it is waited for), then
// fills LastStdout from its output file and judges the outcome: with flag
// 0x20 an exit code other than 0, with 0x40 an exit code of 0, and with
// either a program that could not be started (LastExitCode holds the start
// error) fails: trace 0x7C01E (action, program, arguments, exit code) and
// failure class 0x1000 with its message; -4 when that stops the run, else 0.
int32_t RunAndJudge(SetupDatabase& db, const Record& action, const ProgramLaunch& launch);

// A failure before anything ran (a script not written, no interpreter):
// with flag 0x20 or 0x40 reported like ProgramFailed's (-4 when fatal);
// otherwise 0.
int32_t PreparationFailed(const Record& action);

// Whether the text refers to a variable marked hidden ("<NAME>" for a
// hidden symbol NAME): its expansion must not reach the trace log.
bool RefersToHiddenSymbol(const SetupDatabase& db, const std::wstring& text);

}  // namespace vel
