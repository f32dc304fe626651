// Functions over the running system: error texts, registry access, services,
// shell and system folders, system values.
#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <type_traits>
#include <string>

#include "runtime/char_class.h"
#include "runtime/number_text.h"
#include "runtime/system_error_text.h"
#include "runtime/trace_log.h"
#include "runtime/version_text.h"
#include "variables/function_handlers.h"
#include "variables/registry_text.h"
#include "variables/symbols.h"
#include "variables/system_value.h"
#include "variables/variables_host.h"

namespace vel {
namespace {

// Bounds the index that syspath accepts: 0 to 9.
constexpr int kSystemFolderCount = 10;
constexpr DWORD kKnownFolderDontVerify = 0x4000;  // KF_FLAG_DONT_VERIFY

// Closes both kinds of handle used below, the service manager's and the service's; unique_ptr
// skips the call for null.
struct ServiceHandleClose {
  void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using OwnedService = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, ServiceHandleClose>;

// SHGetKnownFolderPath allocates the path as task memory, which the caller has to free with
// CoTaskMemFree.
struct TaskMemFree {
  void operator()(wchar_t* block) const { CoTaskMemFree(block); }
};

}  // namespace

wchar_t* Function_errmsg(SetupDatabase* db, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  // An explicit argument wins; without one the code comes from the last exit code symbol, or is 0
  // when there is no database.
  DWORD code = *args[0] ? TextToUInt32(args[0], nullptr, 0) : db ? SymbolAsUnsigned(*db, kSymbolLastExitCode) : 0;
  // Stricter than WriteEmpty: with first == last there is room for the terminator but not for any
  // text.
  if (!first || first >= last) return WriteEmpty(first, last);
  return SystemErrorText(first, last, code);
}

// The web server metabase is not read.
wchar_t* Function_iisdata(SetupDatabase*, const FunctionArguments&, wchar_t* first, wchar_t* last) {
  return WriteEmpty(first, last);
}

wchar_t* Function_iispath(SetupDatabase*, const FunctionArguments&, wchar_t* first, wchar_t* last) {
  return WriteEmpty(first, last);
}

// Opens the key just to see whether reading is allowed. A missing key and a refused one both give
// 0.
wchar_t* Function_rkaccess(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  UniqueKey key;
  return WriteText(first, last, OpenRegistryKey(args[0], KEY_READ, RegistryViews::Both, key) == 0 ? L"1" : L"0");
}

// Gives the service's current state as the system numbers it, for example 1 for stopped and 4 for
// running. Those numbers start at 1, so 0 is free to stand for every failure: no access to the
// manager, an empty name, an unknown service or a failed query.
wchar_t* Function_service(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  DWORD state = 0;
  OwnedService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (manager && *args[0]) {
    OwnedService service(OpenServiceW(manager.get(), args[0], SERVICE_QUERY_STATUS));
    SERVICE_STATUS status{};
    if (service && QueryServiceStatus(service.get(), &status)) state = status.dwCurrentState;
  }
  return WriteUnsigned(first, last, state);
}

wchar_t* Function_shpath(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  const wchar_t* text = args[0];
  while (IsWhiteSpace(*text)) ++text;
  // A brace selects the known folder identifiers; other text is read as the number of a shell
  // folder.
  if (*text == L'{') {
    GUID id{};
    bool complete = false;
    ParseGuid(text, &id, &complete);
    // Starts as an error so that an incomplete identifier, for which the system call is skipped,
    // takes the same failure path and traces a meaningful code.
    HRESULT result = E_INVALIDARG;
    wchar_t* path = nullptr;
    if (complete) result = SHGetKnownFolderPath(id, kKnownFolderDontVerify, nullptr, &path);
    // Takes ownership before the result is tested, because the block has to be freed on the
    // failure path too.
    std::unique_ptr<wchar_t, TaskMemFree> owned(path);
    if (FAILED(result) || !path) {
      TraceFormat(kTraceKnownFolderFailed, args[0], static_cast<unsigned long>(result));
      return WriteEmpty(first, last);
    }
    return WriteText(first, last, path);
  }
  wchar_t path[MAX_PATH] = {};
  HRESULT result = SHGetFolderPathW(HostMainWindow(), TextToInt32(text, nullptr, 0), nullptr, SHGFP_TYPE_CURRENT, path);
  // Compares with S_OK instead of using FAILED: S_FALSE is a success code, but it means that the
  // folder does not exist.
  if (result != S_OK) {
    TraceFormat(kTraceShellFolderFailed, args[0], static_cast<unsigned long>(result));
    return WriteEmpty(first, last);
  }
  return WriteText(first, last, path);
}

wchar_t* Function_syspath(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  // Kept signed so that the range test catches negative numbers before the cast to unsigned below.
  int index = ArgumentInt(args[0]);
  if (index < 0 || index >= kSystemFolderCount) {
    TraceFormat(kTraceSystemFolderIndex, index);
    return WriteEmpty(first, last);
  }
  // The host may leave out the callback, and the callback may return null; both give an empty
  // result without a trace.
  const wchar_t* folder = Host().systemFolder ? Host().systemFolder(static_cast<unsigned>(index)) : nullptr;
  return WriteText(first, last, folder ? folder : L"");
}

wchar_t* Function_sysval(SetupDatabase* db, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return SystemValue(db, ArgumentInt(args[0]), args[1], first, last);
}

}  // namespace vel
