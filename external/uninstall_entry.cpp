// Another product's uninstall entry and its command. The entry is read as
// the product's own installer wrote it; only the texts this setup adds to
// the command are its own.
#include "external/uninstall_entry.h"

#include "containers/record_types.h"
#include "engine/product_records.h"
#include "runtime/string_compare.h"
#include "runtime/trace_log.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr int32_t kScopeCurrentUser = 1;

// A DWORD value; 0 when it is missing or of another type.
DWORD DwordValue(HKEY key, const wchar_t* name) {
  // size tells RegGetValueW how much room value has and must be set before the call.
  DWORD value = 0, size = sizeof(value);
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) return 0;
  return value;
}

// A string value of any length; empty when it is missing or not a string.
std::wstring StringValue(HKEY key, const wchar_t* name) {
  DWORD size = 0;
  // The type filter turns away values that are not strings. RRF_NOEXPAND returns environment
  // references such as %ProgramFiles% as they are written, and the flag is required when
  // REG_EXPAND_SZ is accepted.
  const DWORD types = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  if (RegGetValueW(key, nullptr, name, types, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0) return {};
  // One spare cell leaves room for a terminator that the stored value may lack. "abc" with its
  // terminator takes 8 bytes and gets 5 cells, or 10 bytes. If the value has outgrown the buffer
  // since the first call, the second one fails and the result is empty.
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(key, nullptr, name, types, nullptr, text.data(), &size) != ERROR_SUCCESS) return {};
  // Drops the terminator and the spare cell, which would otherwise end up inside the command built
  // from this text.
  text.resize(text.find(L'\0'));
  return text;
}

// The command when the entry names none: the Windows Installer's own
// program, or the cached setup program of this system.
std::wstring BuiltCommand(const UninstallEntry& entry, DWORD velVersion, const std::wstring& productKey,
                          UninstallVariant variant) {
  // The names in angle brackets are not resolved here; ReadUninstallCommand expands the finished
  // command. Repair and removal differ just for Windows Installer, and an entry of kind Other gets
  // an empty text, which makes the reading fail.
  if (entry.kind == UninstallerKind::WindowsInstaller)
    return L"\"<SystemXFolder>\\msiexec.exe\"" + std::wstring(variant == UninstallVariant::Repair ? L" /f " : L" /x ") +
           productKey;
  if (entry.kind == UninstallerKind::ThisSystem)
    return std::wstring(L"\"<CommonAppDataFolder>\\") +
           (velVersion < kVelVersionCurrentCache ? L"Kelvar Installer\\" : L"Orvex\\") + productKey + L"\\Setup.exe\"";
  return {};
}

// The letter after the first of the options (compared without case)
// becomes letter.
void ReplaceOptionLetter(std::wstring& command, std::initializer_list<const wchar_t*> options, wchar_t letter) {
  size_t first = std::wstring::npos;
  // npos is the largest size_t, so an option that is not found never wins the minimum, and the
  // earliest one in the command is changed.
  for (const wchar_t* option : options) first = std::min(first, FindIgnoreCase(command, option));
  if (first != std::wstring::npos && first + 1 < command.size()) command[first + 1] = letter;
}

// Level 0 also gives " /q": the other product's setup runs quietly even when this one shows its
// windows.
const wchar_t* QuietOption(uint32_t quietLevel) { return quietLevel >= 2 ? L" /q2" : L" /q"; }

}  // namespace

bool OpenUninstallEntry(SetupDatabase& db, const std::wstring& productKey, UniqueKey& key) {
  const Record* product = ProductRecord(db);
  // The entry is looked up in the scope of this installation: per user in HKEY_CURRENT_USER,
  // otherwise, or without a product record, in HKEY_LOCAL_MACHINE.
  const bool perUser = product && Get(*product, rec::inst::InstallScope) == kScopeCurrentUser;
  // An empty key would open the Uninstall key itself, the parent of the entries, and report it as
  // a product.
  if (productKey.empty()) return false;
  const std::wstring path = kUninstallKey + productKey;
  return RegOpenKeyExW(perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.out()) ==
         ERROR_SUCCESS;
}

bool ReadUninstallCommand(SetupDatabase& db, HKEY entry, const std::wstring& productKey, UninstallVariant variant,
                          UninstallEntry& out) {
  const DWORD velVersion = DwordValue(entry, L"VelVersion");
  // WindowsInstaller is tested first, so an entry that has both values counts as a Windows
  // Installer product.
  out.kind = DwordValue(entry, L"WindowsInstaller") != 0 ? UninstallerKind::WindowsInstaller
             : velVersion >= kVelVersionOwn              ? UninstallerKind::ThisSystem
                                                         : UninstallerKind::Other;
  out.displayName = StringValue(entry, L"DisplayName");
  std::wstring command = StringValue(entry, L"QuietUninstallString");
  // Has to be noted before the fallbacks below fill command from another source; RunsSilently
  // relies on it.
  out.quietCommand = !command.empty();
  if (command.empty()) command = StringValue(entry, L"UninstallString");
  if (command.empty()) command = BuiltCommand(out, velVersion, productKey, variant);
  if (command.empty()) {
    TraceArgs(kTraceNoUninstallCommand, productKey.c_str());
    return false;
  }
  out.command = ExpandToString(db, command);
  TraceArgs(kTraceUninstallCommand, productKey.c_str(), out.command.c_str());
  return true;
}

std::wstring RemovalCommand(const UninstallEntry& entry, const std::wstring& extraArguments, bool noUpdateRemoval,
                            uint32_t quietLevel) {
  std::wstring command = entry.command;
  // Extra arguments replace the options that would be added below: the entry's command is used
  // unchanged, followed by them.
  if (!extraArguments.empty()) return command + L" " + extraArguments;
  if (entry.kind == UninstallerKind::ThisSystem) {
    // With a command of "Setup.exe", quiet level 0 and update removal allowed, the result is
    // "Setup.exe /remove /u /q".
    if (FindIgnoreCase(command, L" /remove") == std::wstring::npos) command += L" /remove";
    if (!noUpdateRemoval) command += L" /u";
    command += QuietOption(quietLevel);
  } else if (entry.kind == UninstallerKind::WindowsInstaller) {
    // An entry's command may use /I, which installs or configures. "MsiExec.exe /I{KEY}" becomes
    // "MsiExec.exe /x{KEY} /q".
    ReplaceOptionLetter(command, {L"/I"}, L'x');
    command += L" /q";
  }
  return command;
}

std::wstring RepairCommand(const UninstallEntry& entry, uint32_t quietLevel) {
  std::wstring command = entry.command;
  if (entry.kind == UninstallerKind::WindowsInstaller) {
    // Here /x has to be replaced as well, or the command would remove the product instead of
    // repairing it.
    ReplaceOptionLetter(command, {L"/I", L"/x"}, L'f');
    command += L" /q";
  } else if (entry.kind == UninstallerKind::ThisSystem) {
    bool replaced = false;
    for (size_t at = FindIgnoreCase(command, L" /remove"); at != std::wstring::npos;
         at = FindIgnoreCase(command, L" /remove", at + 8)) {
      // Both options are 8 characters long, so the rest of the command keeps its place and the
      // search can go on at at + 8.
      command.replace(at, 8, L" /repair");
      replaced = true;
    }
    if (!replaced) command += L" /repair";
    command += QuietOption(quietLevel);
  }
  return command;
}

// The two known kinds count as silent whatever their command says. For another installer a
// QuietUninstallString or extra arguments decide; the content of the arguments is not examined.
bool RunsSilently(const UninstallEntry& entry, const std::wstring& extraArguments) {
  return entry.kind != UninstallerKind::Other || entry.quietCommand || !extraArguments.empty();
}

}  // namespace vel
