#include "variables/predefined_startup.h"

#include <string>

#include "runtime/format.h"
#include "runtime/runtime_context.h"
#include "runtime/string_buffer.h"
#include "variables/predefined_symbols.h"
#include "variables/predefined_target.h"
#include "variables/symbols.h"
#include "variables/system_folders.h"
#include "variables/system_value.h"
#include "variables/text_expand.h"
#include "variables/variables_host.h"

namespace vel {
namespace {

constexpr int kInstallIdentityValue = 33;
// Cells for one system value (the longest are locale dates and paths).
constexpr size_t kSystemValueCells = 1024;

// An empty argument is quoted too, so that it is not lost between the blanks.
bool NeedsQuotes(const std::wstring& argument) {
  return argument.empty() || argument.find_first_of(L"*?&<>[]{}^=;!'\"+,`~ \t") != std::wstring::npos;
}

void StoreInstallIdentity(SetupDatabase& db) {
  wchar_t identity[kSystemValueCells];
  SystemValue(&db, kInstallIdentityValue, L"", identity, BufferLast(identity));
  SetSymbolValue(db, predefined::kInstallId, identity);
}

void StoreSessionId(SetupDatabase& db) {
  const RuntimeContext* context = Runtime();
  uint32_t seed = context ? context->randomSeedFolded : 0;
  wchar_t text[16];
  FormatBounded(text, BufferLast(text), L"%08lX", static_cast<unsigned long>(seed));
  SetSymbolValue(db, predefined::kSessionId, text);
}

// A source folder given on the command line wins; else the database's value,
// unless this is a first installation or it is empty: then the folder the
// setup program was started from.
void StoreSourceFolder(SetupDatabase& db, StartupSymbolFacts& facts) {
  if (!facts.sourceFolder.empty()) {
    SetSymbolValue(db, predefined::kSourceDir, facts.sourceFolder);
    return;
  }
  std::wstring folder = ExpandedSymbol(db, predefined::kSourceDir);
  if (facts.freshPackage || folder.empty()) {
    folder = facts.startFolder;
    SetSymbolValue(db, predefined::kSourceDir, folder);
  }
  facts.sourceFolder = folder;
}

// The program and common files folders are read once, so that later changes
// of the registry or of the symbols they refer to do not move them.
void ResolveProgramFolders(SetupDatabase& db) {
  using namespace predefined;
  std::wstring scratch(kExpandScratchCells, L'\0');
  for (uint32_t number : {kProgramFilesFolder, kProgramFiles64Folder, kCommonFilesFolder, kCommonFiles64Folder}) {
    ResolveSymbol(db, number, scratch.data(), scratch.data() + scratch.size() - 1);
  }
}

void MirrorSetupState(SetupDatabase& db, const StartupSymbolFacts& facts) {
  using namespace predefined;
  SetSymbolInteger(db, kVlsExitCode, static_cast<int32_t>(facts.exitCode));
  SetSymbolInteger(db, kVlsFilesInUse, static_cast<int32_t>(facts.deferredReplace));
  SetSymbolInteger(db, kVlsInstalled, facts.freshPackage ? 0 : 1);
  SetSymbolInteger(db, kVlsQuiet, static_cast<int32_t>(facts.quietLevel));
  SetSymbolInteger(db, kVlsRebootMode, facts.rebootOption);
  SetSymbolInteger(db, kVlsRebootRequired, static_cast<int32_t>(facts.rebootNeeded));
  SetSymbolInteger(db, kVlsRunMode, static_cast<int32_t>(facts.setupMode));
  SetSymbolInteger(db, kVlsStatus, facts.installStatus);
  SetSymbolInteger(db, kVlsUpgrade, static_cast<int32_t>(facts.keepMarkedItems));
  SetSymbolInteger(db, kVlsInstallLevel, facts.installScope);
  SetSymbolValue(db, kVezPath, facts.archivePath);
  SetSymbolValue(db, kVlsProgress, L"0");
  SetSymbolValue(db, kVlsProgressPos, L"0");
  SetSymbolValue(db, kVlsProgressRange, L"0");
  if (!facts.cancelAllowed) SetSymbolValue(db, kUiAllowCancel, L"0");
}

// Every system value once, so that the trace log records what the run saw.
void TraceSystemValues(SetupDatabase& db) {
  wchar_t value[kSystemValueCells];
  for (int index = 0; index < kSystemValueCount; ++index) SystemValue(&db, index, L"", value, BufferLast(value));
}

}  // namespace

std::wstring JoinArguments(const std::vector<std::wstring>& arguments) {
  std::wstring joined;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (i > 0) joined += L' ';
    if (!NeedsQuotes(argument)) {
      joined += argument;
      continue;
    }
    joined += L'"';
    for (wchar_t c : argument) {
      if (c == L'"') joined += L'"';
      joined += c;
    }
    joined += L'"';
  }
  return joined;
}

void InitSymbols(SetupDatabase& db, StartupSymbolFacts& facts) {
  Host().systemFolder = SystemFolderEntry;
  Host().primaryFolderChanged = WatchTargetFolder;
  Host().watchedFolderChanged = UpdateTargetVolume;

  if (facts.freshPackage) StoreInstallIdentity(db);
  StoreSessionId(db);
  const RuntimeContext* context = Runtime();
  SetSymbolValue(db, predefined::kVlsPath, context ? context->executablePath : std::wstring());
  SetSymbolValue(db, predefined::kVlsArguments, JoinArguments(facts.unconsumedArguments));
  StoreSourceFolder(db, facts);

  FillWindowsFolders();
  ResolveProgramFolders(db);
  FillProfileFolders();

  if (facts.loadArchivePath) facts.loadArchivePath(db, facts.archivePath);
  MirrorSetupState(db, facts);

  DetectDotNetRuntimes(db, facts.dotNet);
  WatchTargetFolder(db);
  TraceSystemValues(db);
}

}  // namespace vel
