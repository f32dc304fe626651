/*
 * Writes one command line into the registry so that Windows starts it later. The command is
 * expanded, cleaned and quoted first, then the flags pick the root and the key, and the value name
 * is built only once the key is open. The root is reported before the key is opened, so it is
 * filled in even when that fails; the value name is not.
 */
#include "items/registry_run_entry.h"

#include "engine/product_records.h"
#include "runtime/format.h"
#include "runtime/handles.h"
#include "runtime/path_sanitize.h"
#include "runtime/random.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr uint32_t kSymbolProductCode = 403;
constexpr uint32_t kSymbolSessionId = 414;

const wchar_t* const kRunKeys[] = {L"Run", L"RunOnce", L"RunServices", L"RunServicesOnce"};

// An explicit flag wins over the product record, and with both root flags set the local machine is
// taken. Without a product record the answer is also the local machine.
HKEY RootFor(const SetupDatabase& db, uint32_t flags) {
  if (flags & kRunEntryLocalMachine) return HKEY_LOCAL_MACHINE;
  if (flags & kRunEntryCurrentUser) return HKEY_CURRENT_USER;
  const Record* product = ProductRecord(db);
  bool perUser = product && (Get(*product, rec::inst::PerUserMask) & kPerUserRunEntries) != 0;
  return perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

std::wstring NameFor(SetupDatabase& db, uint32_t flags) {
  std::wstring name;
  if (flags & kRunEntryAfterSuccess) name += L'!';
  if (flags & kRunEntryNoSafeMode) name += L'*';
  if (flags & kRunEntryNameProduct) {
    name += ExpandedSymbol(db, kSymbolProductCode);
  } else if (flags & kRunEntryNameSession) {
    name += ExpandedSymbol(db, kSymbolSessionId);
  } else {
    // Zero-padded to a fixed width: 0x123456789AB gives VLS00000123456789AB.
    name += FormatText(L"VLS%016I64X", RandomNext64());
  }
  return name;
}

}  // namespace

DWORD AddRunEntry(SetupDatabase& db, TextView command, TextView arguments, uint32_t flags, HKEY* root,
                  std::wstring* valueName) {
  std::wstring program = ExpandToString(db, std::wstring(command));
  SanitizePath(program, kSanitizeReplace);
  std::wstring data = L"\"" + program + L"\"";
  if (!arguments.empty()) data += L" " + ExpandToString(db, std::wstring(arguments));

  HKEY rootKey = RootFor(db, flags);
  if (root) *root = rootKey;
  std::wstring keyName = L"Software\\Microsoft\\Windows\\CurrentVersion\\";
  // The mask leaves 0 to 3 after the shift, so the index stays within the four names: 0x20000
  // gives 2, RunServices.
  keyName += kRunKeys[(flags & kRunEntryKeyMask) >> kRunEntryKeyShift];
  UniqueKey key;
  DWORD error = static_cast<DWORD>(RegCreateKeyExW(rootKey, keyName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                   KEY_READ | KEY_WRITE, nullptr, key.out(), nullptr));
  if (error != 0) {
    TraceFormat(kTraceRunEntryFailed, L"", data.c_str(), error);
    return error;
  }
  std::wstring name = NameFor(db, flags);
  if (valueName) *valueName = name;
  // The size is in bytes and includes the terminator.
  error = static_cast<DWORD>(RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(data.c_str()),
                                            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))));
  if (error != 0) {
    TraceFormat(kTraceRunEntryFailed, name.c_str(), data.c_str(), error);
  } else {
    TraceArgs(kTraceRunEntryWritten, name.c_str(), data.c_str());
  }
  return error;
}

}  // namespace vel
