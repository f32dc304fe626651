/*
 * Fills the version symbols from the registry and from the facts the caller passes in.
 * DetectDotNetRuntimes first settles the CLR version and release in DotNetFacts, because the
 * symbols written next are derived from them, and then runs one registry scan for each row of the
 * three runtime tables. Folders and the browser, data access and installer versions follow.
 * Versions travel as one 64-bit number with the major part on top, so a plain comparison finds the
 * higher one, and threshold tables turn such numbers into small codes.
 */
#include "variables/predefined_dotnet.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "runtime/format.h"
#include "runtime/handles.h"
#include "runtime/number_text.h"
#include "runtime/version_text.h"
#include "variables/predefined_symbols.h"
#include "variables/symbols.h"
#include "variables/system_folders.h"

namespace vel {
namespace {

// Packs four 16-bit parts, the first in the highest bits, so integer order is version order: V(4,
// 72) is below V(5, 0). The casts come before the shifts because a uint16_t would otherwise be
// promoted to int, which is too narrow for a shift by 48.
constexpr uint64_t V(uint16_t a, uint16_t b, uint16_t c = 0, uint16_t d = 0) {
  return (static_cast<uint64_t>(a) << 48) | (static_cast<uint64_t>(b) << 32) | (static_cast<uint64_t>(c) << 16) | d;
}

// One step of the release scale: the code holds from this threshold up to the next row's.
struct ReleaseCode {
  uint32_t threshold;
  int32_t code;
};
// Keep the rows ascending: ClrVersionCode takes the last row that is not above the release, and
// uses the first row as the lowest release it accepts.
constexpr ReleaseCode kClrReleases[] = {
    {378389, 4050}, {378675, 4051}, {379893, 4052}, {393295, 4060}, {394254, 4061}, {394802, 4062},
    {460798, 4070}, {461308, 4071}, {461808, 4072}, {528040, 4080}, {533320, 4081},
};

struct VersionCode {
  uint64_t version;
  int32_t code;
};
// Keep these ascending too, since the last row not above the version wins. Version 4.6.1100 passes
// V(4, 6, 1055) but not V(4, 6, 1532) and gives 4061.
constexpr VersionCode kClrVersions[] = {
    {V(1, 0), 1000},           {V(1, 1), 1010},          {V(2, 0), 2000},           {V(2, 1), 2001},
    {V(2, 2), 2002},           {V(3, 0), 3000},          {V(3, 1), 3010},           {V(3, 5), 3050},
    {V(3, 5, 30729), 3051},    {V(4, 0), 4000},          {V(4, 5), 4050},           {V(4, 5, 50938), 4051},
    {V(4, 5, 51209), 4052},    {V(4, 6), 4060},          {V(4, 6, 1055), 4061},     {V(4, 6, 1532), 4062},
    {V(4, 7), 4070},           {V(4, 7, 2550), 4071},    {V(4, 7, 3000), 4072},     {V(4, 8), 4080},
    {V(5, 0), 5000},           {V(6, 0), 6000},          {V(7, 0), 7000},           {V(8, 0), 8000},
    {V(9, 0), 9000},
};
// The versions ascend but the codes do not: 9.10 gives 10000 and 9.11 gives 11000, while the later
// row 10.0 gives 10000 again. The search must therefore go by row order and not by the largest
// code.
constexpr VersionCode kBrowserVersions[] = {
    {V(4, 70), 3000},         {V(4, 70, 1215), 3010},   {V(4, 70, 1300), 3020},   {V(4, 71), 4000},
    {V(4, 72), 4010},         {V(4, 72, 3110), 4011},   {V(4, 72, 3612), 4012},   {V(5, 0), 5000},
    {V(5, 0, 2516), 5010},    {V(5, 0, 3103), 5011},    {V(5, 0, 3314), 5012},    {V(5, 0, 3502), 5013},
    {V(5, 0, 3700), 5014},    {V(5, 50), 5500},         {V(5, 50, 4522), 5501},   {V(5, 50, 4807), 5502},
    {V(6, 0), 6000},          {V(6, 0, 2800), 6001},    {V(7, 0), 7000},          {V(8, 0), 8000},
    {V(9, 0), 9000},          {V(9, 10), 10000},        {V(9, 11), 11000},        {V(10, 0), 10000},
    {V(11, 0), 11000},
};
// The first browser 5.0 release reports its build this way.
constexpr uint64_t kBrowser5Original = V(5, 0, 2614, 3500);

enum class Arch { kArm64, kX64, kX86 };

// Ties a symbol number to the major version and architecture whose highest installed version it
// receives. The scans run per row, so a new runtime needs just a new row here and a symbol with
// that number.
struct RuntimeSymbol {
  uint32_t number;
  uint16_t major;
  Arch arch;
};

constexpr RuntimeSymbol kAspNetCore[] = {
    {601, 6, Arch::kX64},    {602, 6, Arch::kX86},    {607, 7, Arch::kX64},   {608, 7, Arch::kX86},
    {621, 8, Arch::kArm64},  {613, 8, Arch::kX64},    {614, 8, Arch::kX86},   {628, 9, Arch::kArm64},
    {629, 9, Arch::kX64},    {630, 9, Arch::kX86},    {637, 10, Arch::kArm64}, {638, 10, Arch::kX64},
    {639, 10, Arch::kX86},
};
constexpr RuntimeSymbol kNetCore[] = {
    {622, 6, Arch::kArm64},  {603, 6, Arch::kX64},    {604, 6, Arch::kX86},   {623, 7, Arch::kArm64},
    {609, 7, Arch::kX64},    {610, 7, Arch::kX86},    {624, 8, Arch::kArm64}, {615, 8, Arch::kX64},
    {616, 8, Arch::kX86},    {631, 9, Arch::kArm64},  {632, 9, Arch::kX64},   {633, 9, Arch::kX86},
    {640, 10, Arch::kArm64}, {641, 10, Arch::kX64},   {642, 10, Arch::kX86},
};
constexpr RuntimeSymbol kWindowsDesktop[] = {
    {625, 6, Arch::kArm64},  {605, 6, Arch::kX64},    {606, 6, Arch::kX86},   {626, 7, Arch::kArm64},
    {611, 7, Arch::kX64},    {612, 7, Arch::kX86},    {627, 8, Arch::kArm64}, {617, 8, Arch::kX64},
    {618, 8, Arch::kX86},    {634, 9, Arch::kArm64},  {635, 9, Arch::kX64},   {636, 9, Arch::kX86},
    {643, 10, Arch::kArm64}, {644, 10, Arch::kX64},   {645, 10, Arch::kX86},
};

// The names are used as a key in the registry path of the shared frameworks, so their spelling
// matters.
const wchar_t* ArchName(Arch arch) {
  switch (arch) {
    case Arch::kArm64: return L"arm64";
    case Arch::kX64: return L"x64";
    default: return L"x86";
  }
}

uint64_t ParsedVersion(const wchar_t* text) {
  // Both halves start at 0, so the result is version 0 if the parser stores nothing; the scans
  // treat 0 as no version found.
  uint32_t ms = 0;
  uint32_t ls = 0;
  ParseVersion(text, VersionSyntax::Lenient, &ms, &ls);
  return PackVersion(ms, ls);
}

// A runtime's key and value names start with the major version: "8.0.1".
// Names shorter than five characters are no versions of that form.
bool NamesMajor(const wchar_t* name, size_t length, uint16_t major) {
  if (length < 5) return false;
  const wchar_t* end = name;
  // Reading stops at the first character that is no digit, so "10.0.1" gives 10 and cannot be
  // mistaken for major 1. If end has not moved, the name has no leading number.
  uint32_t leading = TextToUInt32(name, &end, 10);
  return end != name && leading == major;
}

// Opens an HKLM key in one registry view; false when it is missing.
bool OpenMachineKey(const std::wstring& path, REGSAM view, UniqueKey& key) {
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, key.out()) == ERROR_SUCCESS;
}

// ASP.NET Core: one subkey per installed version, each with a "Version" text.
void DetectAspNetCore(SetupDatabase& db, const RuntimeSymbol& runtime) {
  // The key path carries no architecture, so the registry view has to tell the 32-bit runtime from
  // the others.
  REGSAM view = runtime.arch == Arch::kX86 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  UniqueKey key;
  if (!OpenMachineKey(FormatText(LR"(SOFTWARE\Microsoft\ASP.NET Core\Shared Framework\v%u.0)", runtime.major), view,
                      key)) {
    // Returning here leaves the symbol as it was; a key that exists but holds no matching version
    // sets it to empty text further down.
    return;
  }
  uint64_t highest = 0;
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    // The call overwrites length with the length of the name it found, so the full buffer size has
    // to be set again for each index.
    DWORD length = static_cast<DWORD>(std::size(name));
    LONG status = RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // A name too long for the buffer is passed over; the loop still ends, because index moves on
    // and the end of the list gives another status.
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) break;
    if (!NamesMajor(name, length, runtime.major)) continue;
    UniqueKey version;
    // The subkey is opened in the same view as its parent, so that both come from the same side of
    // the registry.
    if (RegOpenKeyExW(key.get(), name, 0, KEY_READ | view, version.out()) != ERROR_SUCCESS) continue;
    wchar_t text[32] = {};  // at most 64 bytes
    DWORD size = sizeof(text);
    // Values of another type, or too long for the buffer, make the call fail, and that subkey is
    // skipped.
    if (RegGetValueW(version.get(), nullptr, L"Version", RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
      continue;
    }
    // Versions are compared as numbers because text order would put "8.0.9" above "8.0.10".
    highest = std::max(highest, ParsedVersion(text));
  }
  SetSymbolValue(db, runtime.number, highest ? FormatVersion(highest) : std::wstring());
}

// The shared frameworks: one DWORD value per installed version, named by it,
// under the 32-bit view whatever the architecture.
void DetectSharedFramework(SetupDatabase& db, const RuntimeSymbol& runtime, const wchar_t* framework) {
  UniqueKey key;
  if (!OpenMachineKey(FormatText(LR"(SOFTWARE\dotnet\Setup\InstalledVersions\%s\sharedfx\%s)",
                                 ArchName(runtime.arch), framework),
                      KEY_WOW64_32KEY, key)) {
    return;
  }
  uint64_t highest = 0;
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(std::size(name));
    DWORD type = 0;
    DWORD data = 0;
    // Like length, size is both input and output and must be reset for each value.
    DWORD size = sizeof(data);
    LONG status = RegEnumValueW(key.get(), index, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    if (status == ERROR_MORE_DATA) continue;  // a long name or data larger than a DWORD: no version entry
    if (status != ERROR_SUCCESS) break;
    // The DWORD acts as an installed mark: an entry with data 0 does not count. The size check
    // rules out shorter data, which would fill just part of the variable.
    if (type != REG_DWORD || size != sizeof(data) || data == 0) continue;
    if (!NamesMajor(name, length, runtime.major)) continue;
    // Here the value's name is itself the version, so no second read is needed as in
    // DetectAspNetCore.
    highest = std::max(highest, ParsedVersion(name));
  }
  SetSymbolValue(db, runtime.number, highest ? FormatVersion(highest) : std::wstring());
}

// The CLR version: the first registry symbol that has a value.
void ReadRegistryClrVersion(SetupDatabase& db, DotNetFacts& facts) {
  using namespace predefined;
  // The list order is the priority: the first symbol with text decides, even if a later one holds
  // a higher version. When none has text, the version already in facts stays.
  for (uint32_t number : {kRegClr5Host, kRegClr4Version, kRegClr35Version, kRegClr3Version, kRegClr2Version}) {
    std::wstring text = ExpandedSymbol(db, number);
    if (text.empty()) continue;
    facts.clrVersion = ParsedVersion(text.c_str());
    break;
  }
  // An empty release symbol keeps the release that facts already holds, so an earlier result
  // survives a repeated run.
  std::wstring release = ExpandedSymbol(db, kRegClr4Release);
  if (!release.empty()) facts.clrRelease = TextToUInt32(release.c_str(), nullptr, 10);
  // The loaded runtime files can raise the registry's version but not lower it; entries of 0 have
  // no effect.
  facts.clrVersion = std::max({facts.clrVersion, facts.runtimeFileVersions[0], facts.runtimeFileVersions[1]});
}

}  // namespace

int32_t ClrVersionCode(uint64_t version, uint32_t release) {
  int32_t code = 0;
  // From 378389 on, the release alone decides and version is ignored: 461814 is at least 461808
  // but below 528040, so the code is 4072. Smaller releases, including 0 for none, fall through to
  // the version table.
  if (release >= kClrReleases[0].threshold) {
    for (const ReleaseCode& row : kClrReleases) {
      if (release >= row.threshold) code = row.code;
    }
    return code;
  }
  for (const VersionCode& row : kClrVersions) {
    // Ascending rows let each match replace the one before, so 2.0.50727 ends at 2000; a version
    // below 1.0 matches no row and gives 0.
    if (row.version <= version) code = row.code;
  }
  return code;
}

int32_t BrowserVersionCode(uint64_t version) {
  // Without this step 5.0.2614.3500 would pass the row for 5.0.2516 and give 5010 instead of 5000.
  if (version == kBrowser5Original) version = V(5, 0);
  int32_t code = 0;
  for (const VersionCode& row : kBrowserVersions) {
    if (row.version == version) return row.code;
    // Keeps the nearest row below as the answer when no row is equal: 6.0.2900 gives 6001.
    if (row.version < version) code = row.code;
  }
  return code;
}

void DetectDotNetRuntimes(SetupDatabase& db, DotNetFacts& facts) {
  using namespace predefined;
  SetSymbolValue(db, kMsiWin32AssemblySupport,
                 facts.sideBySideVersion ? FormatVersion(facts.sideBySideVersion) : std::wstring());
  // This must come before the next two symbols are set, as it updates the version and release they
  // are made from.
  ReadRegistryClrVersion(db, facts);
  SetSymbolValue(db, kMsiNetAssemblySupport, FormatVersion(facts.clrVersion));
  SetSymbolInteger(db, kVersionClr, ClrVersionCode(facts.clrVersion, facts.clrRelease));

  for (const RuntimeSymbol& runtime : kAspNetCore) DetectAspNetCore(db, runtime);
  for (const RuntimeSymbol& runtime : kNetCore) DetectSharedFramework(db, runtime, L"Microsoft.NETCore.App");
  for (const RuntimeSymbol& runtime : kWindowsDesktop) {
    DetectSharedFramework(db, runtime, L"Microsoft.WindowsDesktop.App");
  }

  StoreSystemFolder(kFolderDotNetRuntime, facts.runtimeFolder);
  StoreSystemFolder(kFolderAssemblyCache, facts.assemblyCacheRoot);

  std::wstring browser = ExpandedSymbol(db, kRegIeVersion);
  // Takes the higher of the known and the registry version, so a repeated run cannot lower it.
  if (!browser.empty()) facts.browserVersion = std::max(facts.browserVersion, ParsedVersion(browser.c_str()));
  SetSymbolInteger(db, kVersionIe, BrowserVersionCode(facts.browserVersion));

  // The data access version as its third part times 100 plus its second.
  uint64_t mdac = ParsedVersion(ExpandedSymbol(db, kRegMdacVersion).c_str());
  // Bits 16 to 31 hold the third part and bits 32 to 47 the second, so 2.81.1132.0 gives 1132 *
  // 100 + 81 = 113281. The largest result, 65535 * 100 + 65535, still fits 32 bits.
  SetSymbolUnsigned(db, kVersionMdac, static_cast<uint32_t>(((mdac >> 16) & 0xFFFF) * 100 + ((mdac >> 32) & 0xFFFF)));

  SetSymbolValue(db, kVersionMsi, FormatVersion(facts.installerVersion));
}

}  // namespace vel
