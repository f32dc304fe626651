// a109: whether this machine can take the product. An add-on needs its main
// product in a suitable version; any other product is checked against its
// requirements record (processor, platform, condition, screen, memory).
// Every unmet requirement goes into one message, shown once; the run then
// ends with exit code 11 unless /f was given.
#include <windows.h>

#include <string>

#include "containers/localized_text.h"
#include "containers/record_types.h"
#include "containers/resource_strings.h"
#include "engine/action_enabled.h"
#include "engine/product_records.h"
#include "external/extension_abi.h"
#include "runtime/format.h"
#include "runtime/handles.h"
#include "runtime/trace_log.h"
#include "runtime/version_text.h"
#include "setup/exit_codes.h"
#include "setup/extension_support.h"
#include "setup/process_actions.h"
#include "setup/run_state.h"
#include "setup/setup_state.h"
#include "ui/message_box.h"
#include "variables/condition.h"
#include "variables/symbols.h"

namespace vel {
namespace {

// Counted in characters without the terminating null; RequirementsNotMet cuts a longer message to
// this length.
constexpr size_t kMessageCells = 1031;
constexpr UINT kTextIsFinal = 0x20000000;  // the message is formatted here already

constexpr uint32_t kSymbolMainProductCode = 449;
constexpr uint32_t kSymbolMainProductMaxVer = 458;
constexpr uint32_t kSymbolMainProductMinVer = 459;
constexpr uint32_t kSymbolMainProductName = 478;

// FailedChecks turns 272 to 276 into one line for each failed check, between header 271 and footer
// 277. 285 takes the place of header and lines when an add-on lacks its main product. Most are
// format strings, so their placeholders must match the arguments passed where they are loaded.
enum : uint16_t {
  kStringHeader = 271, kStringCondition = 272, kStringPlatform = 273, kStringCpu = 274,
  kStringScreen = 275, kStringMemory = 276, kStringFooter = 277, kStringNoMainProduct = 285,
};

// Names come in table order, not in bit order: 0x103 gives "x86, x64, arm". Bits outside the table
// are dropped, and a mask without a known bit gives "<unknown>".
std::wstring CpuNames(uint32_t cpus) {
  static constexpr struct { uint32_t bit; const wchar_t* name; } kCpus[] = {
      {0x1, L"x86"}, {0x100, L"x64"}, {0x2, L"arm"}, {0x200, L"arm64"}};
  std::wstring names;
  for (const auto& cpu : kCpus)
    if (cpus & cpu.bit) names += (names.empty() ? L"" : L", ") + std::wstring(cpu.name);
  return names.empty() ? L"<unknown>" : names;
}

// Packs a version into one integer so that versions compare with plain operators. whenEmpty stands
// in only for an empty text, which lets each caller choose what a missing version means.
uint64_t VersionOf(const std::wstring& text, uint64_t whenEmpty) {
  if (text.empty()) return whenEmpty;
  uint32_t ms = 0, ls = 0;
  ParseVersion(text.c_str(), VersionSyntax::Lenient, &ms, &ls);
  return PackVersion(ms, ls);
}

// A value that is missing, is no string or does not fit gives the same empty result, so callers
// cannot tell these cases apart. The size offered is 1022 of the 1024 bytes: 510 characters and
// their null fit, and the last cell stays zero.
std::wstring StringValue(HKEY key, const wchar_t* name) {
  wchar_t data[512] = {};
  DWORD size = sizeof(data) - sizeof(wchar_t);
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) return {};
  return data;
}

// The main product's uninstall entry names an uninstaller and a version
// between the minimum and the maximum.
bool MainProductPresent(SetupDatabase& db, int32_t scope) {
  // An empty variable leaves its end of the range open: the minimum falls to 0, the maximum rises
  // to the highest major part.
  const uint64_t minimum = VersionOf(ExpandedSymbol(db, kSymbolMainProductMinVer), 0);
  const uint64_t maximum = VersionOf(ExpandedSymbol(db, kSymbolMainProductMaxVer), PackVersion(0xFFFFFFFFu, 0));
  const std::wstring keyName =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + ExpandedSymbol(db, kSymbolMainProductCode);
  UniqueKey key;
  // Scope 1 looks only under the current user, every other scope only under the machine. A main
  // product registered under the other root counts as absent.
  if (RegOpenKeyExW(scope == 1 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, key.out()) != 0)
    return false;
  std::wstring uninstall = StringValue(key.get(), L"UninstallString");
  if (uninstall.empty()) uninstall = StringValue(key.get(), L"QuietUninstallString");
  if (uninstall.empty()) return false;
  uint64_t version = 0;
  const std::wstring display = StringValue(key.get(), L"DisplayVersion");
  if (!display.empty()) {
    version = VersionOf(display, 0);
  } else {
    // Reached only when DisplayVersion gave no text; both numbers must then be readable. Major 2
    // and minor 5 become 0x00020005, the upper half of the packed version.
    DWORD major = 0, minor = 0, size = sizeof(DWORD);
    if (RegGetValueW(key.get(), nullptr, L"VersionMajor", RRF_RT_REG_DWORD, nullptr, &major, &size) != 0) return false;
    // RegGetValueW overwrites size with the bytes it returned, so it is set again before the
    // second call.
    size = sizeof(DWORD);
    if (RegGetValueW(key.get(), nullptr, L"VersionMinor", RRF_RT_REG_DWORD, nullptr, &minor, &size) != 0) return false;
    version = PackVersion((major << 16) | (minor & 0xFFFF), 0);
  }
  return version >= minimum && version <= maximum;
}

// The lines of every failed check after the header; empty when all passed.
std::wstring FailedChecks(SetupDatabase& db, const Record& reqs, const SetupState& state) {
  // No check returns early, so the user learns of every unmet requirement at once.
  std::wstring lines;
  // One shared bit is enough. A mask of 0x101 against an active 0x200 shares none and adds a line
  // naming "arm64"; a mask of 0 fails on every machine.
  if ((Get(reqs, rec::reqs::CpuMask) & state.ActiveCpu) == 0)
    lines += FormatText(LoadRunString(kStringCpu).c_str(), CpuNames(state.ActiveCpu).c_str());
  if (!PlatformMatches(Get(reqs, rec::reqs::PlatformMask), state.SupportedCpus, Get(reqs, rec::reqs::PlatformTest)))
    lines += FormatText(LoadRunString(kStringPlatform).c_str(), CpuNames(state.SupportedCpus).c_str());
  const std::wstring& condition = Get(reqs, rec::reqs::Condition);
  if (EvaluateCondition(db, condition.c_str(), L"Requirements") == 0) {
    // The package's own text is appended as it stands, without formatting, so a percent sign in it
    // is harmless here. Only when it is empty does the message quote the condition itself.
    std::wstring text = LocalizedTextFor(Get(reqs, rec::reqs::FailureText), RunLanguage());
    lines += text.empty() ? FormatText(LoadRunString(kStringCondition).c_str(), condition.c_str()) : text;
  }
  // Compared as signed numbers like the minimums, so a minimum of 0 or below never fails.
  const int32_t width = static_cast<int32_t>(state.ScreenWidth), height = static_cast<int32_t>(state.ScreenHeight);
  const int32_t colors = static_cast<int32_t>(state.ColorBits);
  const int32_t minWidth = Get(reqs, rec::reqs::MinScreenWidth), minHeight = Get(reqs, rec::reqs::MinScreenHeight);
  const int32_t minColors = Get(reqs, rec::reqs::MinColorBits);
  if (width < minWidth || height < minHeight || colors < minColors)
    lines += FormatText(LoadRunString(kStringScreen).c_str(), width, height, colors, minWidth, minHeight, minColors);
  // The shift drops the fraction of a megabyte, and the 1 makes up for memory the system does not
  // report: 4095.5 MB counts as 4096 and meets a minimum of 4096. The message shows this raised
  // figure too.
  const size_t memoryMb = static_cast<size_t>(state.MemoryStatus.ullTotalPhys >> 20) + 1;
  const size_t minMemory = Get(reqs, rec::reqs::MinMemoryMb);
  if (memoryMb < minMemory) lines += FormatText(LoadRunString(kStringMemory).c_str(), memoryMb, minMemory);
  return lines;
}

// The end of a failed check: exit code 11 and -4, or under /f the trace
// 0x7A04E and 0.
int32_t RequirementsFailureEnd(const SetupState& state) {
  if (state.ForceInstall) {
    TraceArgs(kTraceFolderCheckIgnored);
    return kActionDone;
  }
  SetExitCode(kExitRequirementsNotMet);
  return kActionCancelled;
}

// The box comes before the look at /f, so a forced run passes through it as well. The message is a
// copy owned by this call: it can be cut in place, and its pointer stays valid until the box
// returns.
int32_t RequirementsNotMet(const SetupState& state, HWND owner, std::wstring message) {
  TraceArgs(kTraceRequirementsNotMet);
  // The cut takes the end, so the footer is lost first.
  if (message.size() > kMessageCells) message.resize(kMessageCells);
  ShowRunMessageBox(owner, MB_OK | MB_ICONWARNING | kTextIsFinal, IDOK, reinterpret_cast<uintptr_t>(message.c_str()));
  return RequirementsFailureEnd(state);
}

// Every check passed: the extension library may still refuse (event 3),
// which ends the check as a failure without a message.
int32_t AllRequirementsMet(const SetupState& state) {
  if (!ExtensionRefuses(VEX_EVENT_REQUIREMENTS_MET)) return kActionDone;
  TraceArgs(kTraceRequirementsRefused);
  return RequirementsFailureEnd(state);
}

}  // namespace

int32_t ExecuteCheckRequirements(Record&, SetupDatabase& db, const EventBlock* context) {
  SetupState* state = CurrentSetup();
  const Record* reqs = SingleRecord(db, rec::reqs::kTag);
  const Record* product = ProductRecord(db);
  // The requirements record must exist even for an add-on, whose branch below never reads it.
  if (!state || !reqs || !product) return kActionError;
  const HWND owner = ContextOwner(context);
  if (ProductFlags(db) & kProductAddOn) {
    if (MainProductPresent(db, Get(*product, rec::inst::InstallScope))) return AllRequirementsMet(*state);
    return RequirementsNotMet(*state, owner,
                              FormatText(LoadRunString(kStringNoMainProduct).c_str(),
                                         ExpandedSymbol(db, kSymbolMainProductName).c_str(),
                                         ExpandedSymbol(db, kSymbolMainProductMinVer).c_str(),
                                         ExpandedSymbol(db, kSymbolMainProductMaxVer).c_str()) +
                                  LoadRunString(kStringFooter));
  }
  // Empty text is the only sign of success, so a check added to FailedChecks must append something
  // when it fails.
  const std::wstring failed = FailedChecks(db, *reqs, *state);
  if (failed.empty()) return AllRequirementsMet(*state);
  return RequirementsNotMet(*state, owner, LoadRunString(kStringHeader) + failed + LoadRunString(kStringFooter));
}

}  // namespace vel
