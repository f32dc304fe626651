// The engine's function table of the extension library's context block:
// what a library may ask of the run while the setup is calling it. Every
// function takes the context first and works on the run the library was
// loaded for; buffers are (pointer, cells with the terminator).
#include <cstdarg>

#include "containers/record_types.h"
#include "engine/action_host.h"
#include "external/extension_library.h"
#include "external/external_host.h"
#include "items/file_actions.h"
#include "items/item_actions.h"
#include "items/item_records.h"
#include "items/items_host.h"
#include "runtime/format.h"
#include "runtime/string_buffer.h"
#include "runtime/string_compare.h"
#include "runtime/trace_log.h"
#include "runtime/version_info.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"
#include "variables/variables_host.h"

namespace vel {
namespace {

// ReportInstallFailure's class for a failure the library reports.
constexpr uint32_t kFailureLibraryReported = 0x200;
// The longest text a library's trace line carries.
constexpr size_t kTraceTextCells = 1031;

// The buffer's last cell, or null when there is no room even for the
// terminator.
wchar_t* LastCell(wchar_t* buffer, uint32_t size) { return buffer && size ? buffer + size - 1 : nullptr; }

// No function here names its context parameter: the run, the version resource and the host's
// answers come from process-wide state, so the pointer a library passes selects nothing.
uint32_t VEX_CALL InterfaceVersion(VexContext*) { return VEX_INTERFACE_VERSION; }
HWND VEX_CALL OwnerWindow(VexContext*) { return HostOwnerWindow(); }
// Keeps the table's third slot callable; it answers 1 and touches nothing.
uint32_t VEX_CALL Nothing(VexContext*) { return 1; }
uint32_t VEX_CALL Elevation(VexContext*) { return HostElevated() ? 1 : 0; }
uint32_t VEX_CALL QuietLevel(VexContext*) { return HostQuietLevel(); }

// A null buffer or size 0 answers 0 with nothing written. Otherwise the buffer is emptied before
// the other checks, so a caller that ignores a 0 still reads a terminated text. With size 260 the
// bound is cell 259; with size 1 it is the first cell itself.
uint32_t VEX_CALL ExpandTextInto(VexContext*, const wchar_t* text, wchar_t* buffer, uint32_t size) {
  wchar_t* last = LastCell(buffer, size);
  SetupDatabase* db = ExtensionDatabase();
  if (!last) return 0;
  *buffer = L'\0';
  if (!db || !text) return 0;
  // An end pointer equal to the buffer's start counts as no result.
  return ExpandText(*db, text, buffer, last) != buffer ? 1 : 0;
}

// LoadExtension opens the version resource after events 0 and 1, so a library that asks while
// handling either of them gets 0 and an empty buffer. A missing value and an empty one answer
// alike.
uint32_t VEX_CALL LibraryVersionString(VexContext*, const wchar_t* name, wchar_t* buffer, uint32_t size) {
  wchar_t* last = LastCell(buffer, size);
  if (!last) return 0;
  *buffer = L'\0';
  const VersionInfo* version = ExtensionVersion();
  const wchar_t* value = version && name ? VersionString(*version, name) : nullptr;
  if (!value || !*value) return 0;
  CopyText(buffer, last, value);
  return 1;
}

// A null value stores an empty text, while a null name is refused with 0.
uint32_t VEX_CALL SetSymbolByName(VexContext*, const wchar_t* name, const wchar_t* value) {
  SetupDatabase* db = ExtensionDatabase();
  if (!db || !name) return 0;
  return SetSymbolValue(*db, name, value ? value : L"") != kSymbolMissing ? 1 : 0;
}

LANGID VEX_CALL UiLanguage(VexContext*) { return HostUiLanguage(); }
LANGID VEX_CALL UserLanguage(VexContext*) { return HostUserLanguage(); }
int32_t VEX_CALL InstallStatus(VexContext*) { return HostInstallStatus(); }

// Without a failure hook the answer is 1, so the library is told to stop rather than to carry on.
int32_t VEX_CALL ReportFailure(VexContext*) {
  const ActionHost& host = EngineHost();
  const bool stop = host.reportInstallFailure ? host.reportInstallFailure(kFailureLibraryReported, true) : true;
  return stop ? 1 : 0;
}

void VEX_CALL TraceText(VexContext*, const wchar_t* format, ...) {
  if (!format) return;
  wchar_t text[kTraceTextCells];
  va_list args;
  va_start(args, format);
  // The bound passed is the address of the last cell, number 1030 of 0 to 1030, not one past the
  // end.
  FormatBoundedV(text, text + kTraceTextCells - 1, format, args);
  va_end(args);
  TraceArgs(kTraceExtensionText, text);
}

uint32_t VEX_CALL SetRebootNeeded(VexContext*, uint32_t value) {
  HostSetRebootNeeded(value);
  return value;
}

void VEX_CALL SetRegisterAfterRestart(VexContext*, uint32_t value) { HostSetRegisterAfterRestart(value); }

// The "file" record whose target path is the expanded path, or null.
Record* FileAt(const wchar_t* path) {
  SetupDatabase* db = ExtensionDatabase();
  if (!db || !path) return nullptr;
  // Only the caller's path is expanded, once before the walk; each record's TargetPath is compared
  // as it is stored.
  const std::wstring wanted = ExpandToString(*db, path);
  Record* found = nullptr;
  // The visitor answers false after a match to end the walk, so the first of several records with
  // the same target path is the one returned.
  ForEachRecord(*db, rec::file::kTag, [&](Record& file) {
    if (EqualIgnoreCase(Get(file, rec::file::TargetPath), wanted)) found = &file;
    return found == nullptr;
  });
  return found;
}

// An unknown path answers 0, as does a file that is selected for removal but would be left in
// place.
uint32_t VEX_CALL FileRemovedByRun(VexContext*, const wchar_t* path) {
  const Record* file = FileAt(path);
  return file && ItemSelected(*file, ItemDirection::kRemove, true) && FileRemovalRemoves(*file) ? 1 : 0;
}

// An unknown path also answers 0, so a caller cannot tell it from a record whose state is 0.
int32_t VEX_CALL FileInstallState(VexContext*, const wchar_t* path) {
  const Record* file = FileAt(path);
  return file ? InstallStateOf(*file) : 0;
}

int32_t VEX_CALL ResetSelections(VexContext*) { return HostResetSelections(); }

// Any non-zero reboot value gives 1 and registering after the restart adds 2, so both together
// answer 3.
uint32_t VEX_CALL RebootState(VexContext*) {
  return (HostRebootNeeded() ? 1u : 0u) | (HostRegisterAfterRestart() ? 2u : 0u);
}

uint32_t VEX_CALL ExpandSymbolInto(VexContext*, const wchar_t* name, wchar_t* buffer, uint32_t size) {
  wchar_t* last = LastCell(buffer, size);
  SetupDatabase* db = ExtensionDatabase();
  if (!last) return 0;
  *buffer = L'\0';
  if (!db || !name) return 0;
  return ExpandSymbol(*db, name, false, buffer, last) ? 1 : 0;
}

// The entries bind to the members of VexInterface by position. Swapping two with the same
// signature, such as UiLanguage and UserLanguage, would still compile but give libraries the wrong
// function.
constexpr VexInterface kTable{
    InterfaceVersion, OwnerWindow,     Nothing,      Elevation,         QuietLevel,
    ExpandTextInto,   LibraryVersionString, SetSymbolByName, UiLanguage, UserLanguage,
    InstallStatus,    ReportFailure,   TraceText,    SetRebootNeeded,   SetRegisterAfterRestart,
    FileRemovedByRun, FileInstallState, ReportFailure, ResetSelections, RebootState,
    ExpandSymbolInto,
};

}  // namespace

const VexInterface& ExtensionInterfaceTable() { return kTable; }

}  // namespace vel
