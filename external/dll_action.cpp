// a208: calls a function that the extension library exports under the
// action's function name followed by "W", with the argument text split like
// a command line; the function's error code becomes LastExitCode.
#include <vector>

#include "containers/record_types.h"
#include "engine/action_host.h"
#include "external/dll_action.h"
#include "external/extension_library.h"
#include "external/program_outcome.h"
#include "runtime/code_page.h"
#include "runtime/command_line.h"
#include "runtime/fault_frame.h"
#include "runtime/system_library.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr uint32_t kFailureExternalAction = 0x100;
constexpr uint32_t kActionHiddenArguments = 0x80;
constexpr const wchar_t* kHidden = L"*HIDDEN*";

// The argument list the function receives: the split arguments and a null
// entry, or null with a count of 0.
struct CallArguments {
  ArgumentList split;
  std::vector<std::wstring> texts;
  std::vector<wchar_t*> pointers;

  explicit CallArguments(const std::wstring& text) {
    SplitCommandLine(text.c_str(), 0, split);
    texts = split.items();
    for (std::wstring& t : texts) pointers.push_back(t.data());
    if (!pointers.empty()) pointers.push_back(nullptr);
  }
  uint32_t count() const { return static_cast<uint32_t>(texts.size()); }
  wchar_t** list() { return pointers.empty() ? nullptr : pointers.data(); }
};

// Looks the export up and calls it; the function's error code, the lookup
// error, or 1064 when the function raised an exception.
uint32_t CallExport(const Record& action, SetupDatabase& db) {
  const std::wstring function = ExpandToString(db, Get(action, rec::a208::FunctionName)) + L"W";
  const std::string exportName = TextToCodePage(CP_ACP, function.c_str());
  DWORD error = 0;
  const auto entry = ResolveExportAs<VexActionFn>(ExtensionModule(), exportName.c_str(), &error);
  if (!entry) {
    if (!error) error = ERROR_PROC_NOT_FOUND;
    TraceFormat(kTraceDllActionNoExport, exportName.c_str(), static_cast<unsigned long>(error));
    return error;
  }
  const std::wstring& argumentText = Get(action, rec::a208::Argument);
  const std::wstring argument = ExpandToString(db, argumentText);
  const bool hidden = (Get(action, rec::a000::ActionFlags) & kActionHiddenArguments) ||
                      RefersToHiddenSymbol(db, argumentText);
  const wchar_t* shown = hidden ? kHidden : argument.c_str();
  CallArguments arguments(argument);
  TraceFormat(kTraceDllActionCalling, exportName.c_str(), shown);
  uint32_t result = 0;
  auto call = [&] { result = entry(ExtensionContextBlock(), arguments.count(), arguments.list()); };
  if (!RunFaultGuarded(call, TakeExtensionFault)) {
    TraceFormat(kTraceDllActionException, exportName.c_str(), shown);
    return ERROR_EXCEPTION_IN_SERVICE;
  }
  TraceFormat(kTraceDllActionCalled, exportName.c_str(), shown, static_cast<unsigned long>(result));
  return result;
}

}  // namespace

int32_t CallLibraryFunction(Record& action, SetupDatabase& db, const EventBlock*) {
  uint32_t error = ERROR_MOD_NOT_FOUND;
  if (ExtensionLoaded()) {
    error = CallExport(action, db);
  } else {
    TraceArgs(kTraceDllActionNoLibrary);
  }
  SetSymbolUnsigned(db, kSymbolLastExitCode, error);
  if (error == 0) return kActionDone;
  const ActionHost& host = EngineHost();
  const bool stop = host.reportInstallFailure ? host.reportInstallFailure(kFailureExternalAction, true) : true;
  return stop ? kActionFault : kActionDone;
}

}  // namespace vel
