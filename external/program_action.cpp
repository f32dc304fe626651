// a206: an external program, named by the action or extracted from the
// package's stored files, run with its output captured into LastStdout.
#include "containers/record_types.h"
#include "external/program_actions.h"
#include "external/program_outcome.h"
#include "external/run_program.h"
#include "runtime/path_parts.h"
#include "runtime/path_sanitize.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

// The program path: the stored file's extracted path, or the expanded text.
// False (after its trace) when the stored file is unknown or not extracted.
bool ProgramPath(Record& action, SetupDatabase& db, std::wstring& program) {
  const uint64_t reference = Get(action, rec::a206::StoredFileRef);
  if (reference == 0) {
    program = ExpandToString(db, Get(action, rec::a206::Program));
    return true;
  }
  const Record* stored = CastRecord(FindRecord(db, reference), rec::stof::kTag);
  if (!stored) {
    TraceFormat(kTraceUnknownStoredFile, Get(action, rec::a000::Name).c_str(), reference);
    return false;
  }
  program = Get(*stored, rec::stof::ExtractedPath);
  if (program.empty()) {
    TraceFormat(kTraceStoredFileNotExtracted, Get(action, rec::a000::Name).c_str(),
                Get(*stored, rec::stof::FileName).c_str());
    return false;
  }
  return true;
}

}  // namespace

int32_t RunExternalProgram(Record& action, SetupDatabase& db, const EventBlock*) {
  // The texts are expanded before LastExitCode is cleared, so that they can
  // pass on the outcome of the program before.
  ProgramLaunch launch;
  if (!ProgramPath(action, db, launch.program)) return kActionError;
  launch.flags = Get(action, rec::a000::ActionFlags);
  launch.workingFolder = ExpandToString(db, Get(action, rec::a206::WorkingFolder));
  launch.arguments = ExpandToString(db, Get(action, rec::a206::Arguments));
  launch.hiddenArguments = RefersToHiddenSymbol(db, Get(action, rec::a206::Arguments));
  launch.verb = ExpandToString(db, Get(action, rec::a206::Verb));
  SetSymbolUnsigned(db, kSymbolLastExitCode, 0);
  if (!(launch.flags & (kProgramThroughShell | kProgramDesktopShell))) SanitizePath(launch.program, kSanitizeReplace);
  SanitizePath(launch.workingFolder, kSanitizeReplace);
  const std::wstring folder = ProgramFilesFolder(db);
  if (!folder.empty()) launch.outputFile = JoinPath(folder, ActionFileName(action), L".txt");
  launch.showMode = Get(action, rec::a215::ShowMode);
  launch.waitTime = Get(action, rec::a215::WaitTime);
  launch.secondProcess = Get(action, rec::a215::SecondProcess);

  return RunAndJudge(db, action, launch);
}

}  // namespace vel
