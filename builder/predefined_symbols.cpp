#include "builder/predefined_symbols.h"

#include <cwchar>

namespace vel::builder {
namespace {

struct Row {
  uint32_t number;
  const wchar_t* name;
  const wchar_t* value;
  const wchar_t* value64;  // null: the record carries no separate 64-bit value
};

// Every symbol the engine knows by number, with the values that the generated
// database gives the telling ones; the others start empty and are filled or
// computed by the engine.
constexpr Row kNumbered[] = {
    {1, L"WinCurVer", L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", nullptr},
    {2, L"WinCurVerNT", L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", nullptr},
    {100, L"CommonFilesFolder", L"<@<HKLM>\\<WinCurVer>\\CommonFilesDir=_LocCommonFilesFolder>", L"<@64:<HKLM>\\<WinCurVer>\\CommonFilesDir (x86)=_LocCommonFilesFolder>"},
    {101, L"ProfilesFolder", L"", nullptr},
    {102, L"ProgramFilesFolder", L"<@<HKLM>\\<WinCurVer>\\ProgramFilesDir=_LocProgramFilesFolder>", L"<@64:<HKLM>\\<WinCurVer>\\ProgramFilesDir (x86)=_LocProgramFilesFolder>"},
    {103, L"System16Folder", L"", nullptr},
    {104, L"System64Folder", L"", nullptr},
    {105, L"SystemFolder", L"<$syspath(0)=!<WindowsFolder>\\System32>", L"<$syspath(1)=!<WindowsFolder>\\SysWow64>"},
    {106, L"TempFolder", L"<$syspath(4)=%TEMP=!<WindowsVolume>\\Temp>", nullptr},
    {107, L"WindowsFolder", L"<$syspath(2)=%windir=!C:\\Windows>", nullptr},
    {108, L"WindowsVolume", L"<%SystemDrive>", nullptr},
    {109, L"ROOTDRIVE", L"", nullptr},
    {110, L"GlobalAssemblyCache", L"", nullptr},
    {111, L"WWWRootFolder", L"", nullptr},
    {112, L"IISRootFolder", L"", nullptr},
    {113, L"WinSxSFolder", L"", nullptr},
    {114, L"SystemXFolder", L"", nullptr},
    {115, L"CommonFiles64Folder", L"", nullptr},
    {116, L"ProgramFiles64Folder", L"", L"<@64:<HKLM>\\<WinCurVer>\\ProgramFilesDir=_LocProgramFiles64Folder>"},
    {117, L"WinSxSManifestsFolder", L"", nullptr},
    {118, L"WinSxSPoliciesFolder", L"", nullptr},
    {119, L"CommonFilesXFolder", L"", nullptr},
    {120, L"ProgramFilesXFolder", L"", nullptr},
    {200, L"AdminToolsFolder", L"", nullptr},
    {201, L"AppDataFolder", L"<$shpath(26)=@<ShellFoldersCU>\\AppData=_LocAppDataFolder>", nullptr},
    {202, L"CacheFolder", L"", nullptr},
    {203, L"CookiesFolder", L"", nullptr},
    {204, L"DesktopFolder", L"", nullptr},
    {205, L"FavoritesFolder", L"", nullptr},
    {206, L"HistoryFolder", L"", nullptr},
    {207, L"LocalAppDataFolder", L"", nullptr},
    {208, L"LocalSettingsFolder", L"", nullptr},
    {209, L"MyPicturesFolder", L"", nullptr},
    {210, L"NetHoodFolder", L"", nullptr},
    {211, L"PersonalFolder", L"", nullptr},
    {212, L"PrintHoodFolder", L"", nullptr},
    {213, L"ProfileFolder", L"", nullptr},
    {214, L"ProgramGroupFolder", L"", nullptr},
    {215, L"ProgramMenuFolder", L"", nullptr},
    {216, L"RecentFolder", L"", nullptr},
    {217, L"SendToFolder", L"", nullptr},
    {218, L"StartMenuFolder", L"", nullptr},
    {219, L"StartupFolder", L"", nullptr},
    {220, L"TemplateFolder", L"", nullptr},
    {300, L"CommonAdminToolsFolder", L"", nullptr},
    {301, L"CommonAppDataFolder", L"<$shpath(35)=@<ShellFoldersLM>\\Common AppData=_LocCommonAppDataFolder>", nullptr},
    {304, L"CommonDesktopFolder", L"", nullptr},
    {305, L"CommonFavoritesFolder", L"", nullptr},
    {311, L"CommonDocumentsFolder", L"", nullptr},
    {313, L"CommonProfileFolder", L"", nullptr},
    {314, L"CommonProgramGroupFolder", L"", nullptr},
    {315, L"CommonProgramMenuFolder", L"", nullptr},
    {318, L"CommonStartMenuFolder", L"", nullptr},
    {319, L"CommonStartupFolder", L"", nullptr},
    {320, L"CommonTemplateFolder", L"", nullptr},
    {400, L"InstallDate", L"", nullptr},
    {401, L"ExtraSize", L"", nullptr},
    {402, L"InstallTime", L"", nullptr},
    {403, L"ProductCode", L"", nullptr},
    {404, L"ProductName", L"", nullptr},
    {405, L"ProductVersion", L"", nullptr},
    {406, L"RegOrganization", L"", nullptr},
    {407, L"RegOwner", L"", nullptr},
    {408, L"SourceDir", L"", nullptr},
    {409, L"VelProductFolder", L"<VelFolder>\\<ProductCode>", nullptr},
    {410, L"UninstallKey", L"", nullptr},
    {411, L"UninstallRegPath", L"<HKAU>\\<WinCurVer>\\Uninstall\\<UninstallKey>", nullptr},
    {412, L"UserLanguageID", L"", nullptr},
    {413, L"PreinstallFolder", L"<TempFolder>\\<SessionID>", nullptr},
    {414, L"SessionID", L"", nullptr},
    {415, L"UserField1", L"", nullptr},
    {416, L"UserField2", L"", nullptr},
    {417, L"UserField3", L"", nullptr},
    {418, L"VelFolder", L"<WindowsFolder>\\Installer", nullptr},
    {419, L"VelRegistryPath", L"", nullptr},
    {420, L"VelComponentsKey", L"", nullptr},
    {421, L"InstallID", L"", nullptr},
    {422, L"ProductLanguage", L"", nullptr},
    {423, L"PackageCode", L"", nullptr},
    {424, L"LogonUser", L"<$sysval(30)>", nullptr},
    {425, L"TARGETDIR", L"", nullptr},
    {426, L"PRIMARYFOLDER", L"INSTALLDIR", nullptr},
    {427, L"PrimaryVolumePath", L"", nullptr},
    {428, L"PrimaryVolumeSpaceAvailable", L"", nullptr},
    {429, L"PrimaryVolumeSpaceRemaining", L"", nullptr},
    {430, L"PrimaryVolumeSpaceRequired", L"", nullptr},
    {431, L"AdminUser", L"", nullptr},
    {432, L"PhysicalMemory", L"", nullptr},
    {433, L"ServicePackLevel", L"", nullptr},
    {434, L"SystemLanguageID", L"", nullptr},
    {435, L"Version9X", L"", nullptr},
    {436, L"VersionNT", L"<$ifte(`<$sysval(5)> = 2`, <$sysval(10)>, 0)>", nullptr},
    {437, L"VirtualMemory", L"", nullptr},
    {438, L"WindowsBuild", L"", nullptr},
    {439, L"ServicePackLevelMinor", L"", nullptr},
    {440, L"Date", L"", nullptr},
    {441, L"Time", L"", nullptr},
    {442, L"ScreenX", L"", nullptr},
    {443, L"ScreenY", L"", nullptr},
    {444, L"ColorBits", L"", nullptr},
    {445, L"Intel", L"", nullptr},
    {446, L"Intel64", L"", nullptr},
    {447, L"MsiAMD64", L"", nullptr},
    {448, L"VersionNT64", L"", nullptr},
    {449, L"MainProductCode", L"", nullptr},
    {450, L"UninstallMainRegPath", L"", nullptr},
    {451, L"Msix64", L"", nullptr},
    {452, L"VersionIE", L"", nullptr},
    {453, L"VersionMDAC", L"", nullptr},
    {454, L"RegMDAC", L"", nullptr},
    {455, L"RegMDACVersion", L"", nullptr},
    {456, L"LastExitCode", L"", nullptr},
    {457, L"VelProductsKey", L"", nullptr},
    {458, L"MainProductMaxVer", L"", nullptr},
    {459, L"MainProductMinVer", L"", nullptr},
    {460, L"MsiNTProductType", L"", nullptr},
    {461, L"MsiNTSuiteBackOffice", L"", nullptr},
    {462, L"MsiNTSuiteDataCenter", L"", nullptr},
    {463, L"MsiNTSuiteEnterprise", L"", nullptr},
    {464, L"MsiNTSuitePersonal", L"", nullptr},
    {465, L"MsiNTSuiteSmallBusiness", L"", nullptr},
    {466, L"MsiNTSuiteSmallBusinessRestricted", L"", nullptr},
    {467, L"MsiNTSuiteWebServer", L"", nullptr},
    {468, L"TerminalServer", L"", nullptr},
    {469, L"MsiWin32AssemblySupport", L"", nullptr},
    {470, L"MsiNetAssemblySupport", L"", nullptr},
    {471, L"VersionCLR", L"", nullptr},
    {472, L"Installed", L"", nullptr},
    {473, L"ReplacedInUseFiles", L"", nullptr},
    {474, L"VersionMsi", L"", nullptr},
    {475, L"RegIEVersion", L"", nullptr},
    {476, L"RegCLR3Version", L"", nullptr},
    {477, L"UserSID", L"", nullptr},
    {478, L"MainProductName", L"", nullptr},
    {479, L"WindowsCore", L"", nullptr},
    {480, L"WindowsType", L"", nullptr},
    {486, L"RegNTProductType", L"", nullptr},
    {487, L"RegCLR2Version", L"", nullptr},
    {488, L"RegCLR35Version", L"", nullptr},
    {489, L"PowerShell", L"", nullptr},
    {490, L"VersionPS", L"", nullptr},
    {491, L"VersionNT32", L"", nullptr},
    {492, L"RegCLR4Version", L"", nullptr},
    {493, L"RegCLR4ClientVersion", L"", nullptr},
    {494, L"RegCLR4FullVersion", L"", nullptr},
    {495, L"ScreenLPX", L"", nullptr},
    {496, L"ScreenLPY", L"", nullptr},
    {497, L"LastStdout", L"", nullptr},
    {498, L"LastStatusCode", L"", nullptr},
    {499, L"RegCLR4Release", L"", nullptr},
    {500, L"VlsActionItem", L"", nullptr},
    {501, L"VlsActionName", L"", nullptr},
    {502, L"VlsExitCode", L"", nullptr},
    {503, L"VlsInstalled", L"", nullptr},
    {504, L"VlsProgress", L"", nullptr},
    {505, L"VlsQuiet", L"", nullptr},
    {506, L"VlsRebootMode", L"", nullptr},
    {507, L"VlsRebootRequired", L"", nullptr},
    {508, L"VlsRunMode", L"", nullptr},
    {509, L"VlsStatus", L"", nullptr},
    {510, L"VlsFilesInUse", L"", nullptr},
    {511, L"UIAllowCancel", L"", nullptr},
    {512, L"UILevel", L"<VlsQuiet>", nullptr},
    {513, L"VlsPendingFileDelete", L"", nullptr},
    {514, L"VlsFeatureBrowsable", L"", nullptr},
    {515, L"VlsFeatureDescription", L"", nullptr},
    {516, L"VlsFeatureDisplayName", L"", nullptr},
    {517, L"VlsFeatureFolderAlias", L"", nullptr},
    {518, L"VlsFeatureSize", L"", nullptr},
    {519, L"VlsUpgrade", L"", nullptr},
    {520, L"VlsInstallSize", L"", nullptr},
    {521, L"VlsRemoveSize", L"", nullptr},
    {523, L"VlsInstallLevel", L"", nullptr},
    {524, L"VezPath", L"", nullptr},
    {525, L"VlsPID", L"", nullptr},
    {526, L"VlsPath", L"", nullptr},
    {527, L"VlsProgressRange", L"", nullptr},
    {528, L"VlsProgressPos", L"", nullptr},
    {529, L"VlsArguments", L"", nullptr},
    {530, L"VlsMBTimeOut", L"300", nullptr},
    {531, L"VlsAddOn", L"", nullptr},
    {532, L"UILangID", L"", nullptr},
    {533, L"VlsUserAgent", L"Mozilla/%M (compatible; MSIE %I; Windows NT %W)", nullptr},
    {600, L"RegCLR5Host", L"", nullptr},
};

// The shell folders: the shell's folder (CSIDL), else the "Shell Folders"
// registry value, else the fallback symbol named "_Loc" + the symbol's name.
struct ShellRow {
  uint32_t number;
  int csidl;
  bool machine;  // value under ShellFoldersLM rather than ShellFoldersCU
  const wchar_t* valueName;
  const wchar_t* fallback;
};

constexpr ShellRow kShell[] = {
    {200, 48, false, L"Administrative Tools", L"<ProgramMenuFolder>\\Administrative Tools"},
    {201, 26, false, L"AppData", L"<ProfileFolder>\\Application Data"},
    {202, 32, false, L"Cache", L"<LocalSettingsFolder>\\Temporary Internet Files"},
    {203, 33, false, L"Cookies", L"<ProfileFolder>\\Cookies"},
    {204, 16, false, L"Desktop", L"<ProfileFolder>\\Desktop"},
    {205, 6, false, L"Favorites", L"<ProfileFolder>\\Favorites"},
    {206, 34, false, L"History", L"<LocalSettingsFolder>\\History"},
    {207, 28, false, L"Local AppData", L"<LocalSettingsFolder>\\Application Data"},
    {208, 0, false, L"Local Settings", L"<ProfileFolder>\\Local Settings"},
    {209, 39, false, L"My Pictures", L"<PersonalFolder>\\My Pictures"},
    {210, 19, false, L"NetHood", L"<ProfileFolder>\\NetHood"},
    {211, 5, false, L"Personal", L"<ProfileFolder>\\My Documents"},
    {212, 27, false, L"PrintHood", L"<ProfileFolder>\\PrintHood"},
    {213, 40, false, L"", L"<$syspath(7)>"},
    {214, 2, false, L"Programs", L"<StartMenuFolder>\\Programs"},
    {215, 2, false, L"Programs", L"<StartMenuFolder>\\Programs"},
    {216, 8, false, L"Recent", L"<ProfileFolder>\\Recent"},
    {217, 9, false, L"SendTo", L"<ProfileFolder>\\SendTo"},
    {218, 11, false, L"Start Menu", L"<ProfileFolder>\\Start Menu"},
    {219, 7, false, L"Startup", L"<ProgramMenuFolder>\\Startup"},
    {220, 21, false, L"Templates", L"<ProfileFolder>\\Templates"},
    {300, 47, true, L"Common Administrative Tools", L"<CommonProgramMenuFolder>\\Administrative Tools"},
    {301, 35, true, L"Common AppData", L"<CommonProfileFolder>\\Application Data"},
    {304, 25, true, L"Common Desktop", L"<CommonProfileFolder>\\Desktop"},
    {305, 31, true, L"Common Favorites", L"<CommonProfileFolder>\\Favorites"},
    {311, 46, true, L"Common Documents", L"<CommonProfileFolder>\\Documents"},
    {313, 0, true, L"", L"<$syspath(6)>"},
    {314, 23, true, L"Common Programs", L"<CommonStartMenuFolder>\\Programs"},
    {315, 23, true, L"Common Programs", L"<CommonStartMenuFolder>\\Programs"},
    {318, 22, true, L"Common Start Menu", L"<CommonProfileFolder>\\Start Menu"},
    {319, 24, true, L"Common Startup", L"<CommonProgramMenuFolder>\\Startup"},
    {320, 45, true, L"Common Templates", L"<CommonProfileFolder>\\Templates"},
};

// The installed .NET runtimes: number, family, major version, architecture.
struct DotNetRow {
  uint32_t number;
  const wchar_t* family;
  int major;
  const wchar_t* arch;
};

constexpr DotNetRow kDotNet[] = {
    {601, L"AspCore", 6, L"x64"},  {602, L"AspCore", 6, L"x86"},  {607, L"AspCore", 7, L"x64"},
    {608, L"AspCore", 7, L"x86"},  {621, L"AspCore", 8, L"a64"},  {613, L"AspCore", 8, L"x64"},
    {614, L"AspCore", 8, L"x86"},  {628, L"AspCore", 9, L"a64"},  {629, L"AspCore", 9, L"x64"},
    {630, L"AspCore", 9, L"x86"},  {637, L"AspCore", 10, L"a64"}, {638, L"AspCore", 10, L"x64"},
    {639, L"AspCore", 10, L"x86"}, {622, L"NetCore", 6, L"a64"},  {603, L"NetCore", 6, L"x64"},
    {604, L"NetCore", 6, L"x86"},  {623, L"NetCore", 7, L"a64"},  {609, L"NetCore", 7, L"x64"},
    {610, L"NetCore", 7, L"x86"},  {624, L"NetCore", 8, L"a64"},  {615, L"NetCore", 8, L"x64"},
    {616, L"NetCore", 8, L"x86"},  {631, L"NetCore", 9, L"a64"},  {632, L"NetCore", 9, L"x64"},
    {633, L"NetCore", 9, L"x86"},  {640, L"NetCore", 10, L"a64"}, {641, L"NetCore", 10, L"x64"},
    {642, L"NetCore", 10, L"x86"}, {625, L"NetDesk", 6, L"a64"},  {605, L"NetDesk", 6, L"x64"},
    {606, L"NetDesk", 6, L"x86"},  {626, L"NetDesk", 7, L"a64"},  {611, L"NetDesk", 7, L"x64"},
    {612, L"NetDesk", 7, L"x86"},  {627, L"NetDesk", 8, L"a64"},  {617, L"NetDesk", 8, L"x64"},
    {618, L"NetDesk", 8, L"x86"},  {634, L"NetDesk", 9, L"a64"},  {635, L"NetDesk", 9, L"x64"},
    {636, L"NetDesk", 9, L"x86"},  {643, L"NetDesk", 10, L"a64"}, {644, L"NetDesk", 10, L"x64"},
    {645, L"NetDesk", 10, L"x86"},
};

// Unnumbered symbols that the values above refer to.
constexpr Row kHelpers[] = {
    {0, L"HKLM", L"HKEY_LOCAL_MACHINE", nullptr},
    {0, L"HKAU", L"HKEY_ALL_USERS", nullptr},
    {0, L"ShellFoldersCU", L"HKEY_CURRENT_USER\\<WinCurVer>\\Explorer\\Shell Folders", nullptr},
    {0, L"ShellFoldersLM", L"HKEY_LOCAL_MACHINE\\<WinCurVer>\\Explorer\\Shell Folders", nullptr},
    {0, L"_LocCommonFilesFolder", L"<ProgramFilesFolder>\\Common Files", nullptr},
    {0, L"_LocProgramFilesFolder", L"<WindowsVolume>\\Program Files (x86)", nullptr},
    {0, L"_LocProgramFiles64Folder", L"<WindowsVolume>\\Program Files", nullptr},
};

}  // namespace

std::vector<PredefinedSymbol> PredefinedSymbols() {
  std::vector<PredefinedSymbol> out;
  auto add = [&](uint32_t number, std::wstring name, std::wstring value, const wchar_t* value64) {
    PredefinedSymbol s;
    s.number = number;
    s.name = std::move(name);
    s.value.defaultText = std::move(value);
    if (value64) {
      s.hasValue64 = true;
      s.value64.defaultText = value64;
    }
    out.push_back(std::move(s));
  };
  for (const Row& r : kNumbered) {
    const ShellRow* shell = nullptr;
    for (const ShellRow& s : kShell)
      if (s.number == r.number) shell = &s;
    if (!shell) {
      add(r.number, r.name, r.value, r.value64);
      continue;
    }
    std::wstring value;
    if (shell->csidl) value += L"<$shpath(" + std::to_wstring(shell->csidl) + L")=";
    else value += L"<";
    if (*shell->valueName)
      value += std::wstring(L"@<") + (shell->machine ? L"ShellFoldersLM" : L"ShellFoldersCU") + L">\\" + shell->valueName + L"=";
    value += std::wstring(L"_Loc") + r.name + L">";
    add(r.number, r.name, value, nullptr);
    add(0, std::wstring(L"_Loc") + r.name, shell->fallback, nullptr);
  }
  // The German name of the application data folder, as Windows used it.
  for (PredefinedSymbol& s : out)
    if (s.name == L"_LocAppDataFolder") s.value.byLanguage.emplace_back(1031, L"<ProfileFolder>\\Anwendungsdaten");
  for (const DotNetRow& d : kDotNet)
    add(d.number, std::wstring(L"Version") + d.family + std::to_wstring(d.major) + d.arch, L"", nullptr);
  for (const Row& r : kHelpers) add(r.number, r.name, r.value, r.value64);
  return out;
}

}  // namespace vel::builder
