#pragma once
// What a project file says, after parsing and before anything is read from the
// payload: the product, its languages, variables, components with their file
// patterns, the support files, the archive options and the records written
// directly. Texts are UTF-16; positions point into the project file.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "builder/guid.h"
#include "builder/window_styles.h"
#include "containers/record_flags.h"

namespace vel::builder {

// A place in the project file, 1-based; 0 when unknown.
struct SourcePos {
  uint32_t line = 0;
  uint32_t column = 0;
};

// A default text plus per-language texts, in the order the project gives them.
struct LocalText {
  std::wstring defaultText;
  std::vector<std::pair<uint16_t, std::wstring>> byLanguage;
};

struct LanguageSpec {
  uint16_t id = 0;
  uint16_t codePage = 0;  // the language's ANSI code page
  std::wstring name;      // full name (language and region), shown by the language dialog
  std::wstring shortName;
  SourcePos pos;
};

struct VariableSpec {
  std::wstring name;
  LocalText value;
  bool hidden = false;
  SourcePos pos;
};

// One "files" entry: a path or a glob pattern relative to the project file and
// the folder that receives what it names.
struct FileSpec {
  std::wstring source;        // as written, with "/" or "\" separators
  std::wstring targetFolder;  // folder text, for example "<INSTALLDIR>\bin"
  std::wstring targetName;    // only for a single file: the installed name
  int32_t installAction = 4;  // replace when the new file is newer
  int32_t removeAction = -1;  // remove unless modified after installation
  uint32_t fileFlags = 0;
  int32_t registrationKind = 0;   // 0 none, 1 DLL, 2 type library, 3 COM server program, 4 font, 5 help file
  std::wstring fontTitle;         // a font's value name under the Fonts key
  std::wstring appPathValue;      // the App Paths entry's "Path" (FileFlags bit 2)
  std::wstring installCommand;    // the tool's "/i:" text (FileFlags bit 5)
  int32_t registrationOrder = 0;  // ascending to register, descending to unregister
  SourcePos pos;
};

// FileFlags bits of the registrations.
inline constexpr uint32_t kFileFlagAppPath = 0x4;
inline constexpr uint32_t kFileFlagInstallCommand = 0x20;
inline constexpr uint32_t kFileFlagToolX64 = 0x40000000;
inline constexpr uint32_t kFileFlagToolArm64 = 0x80000000;
// ProductFlags bit 25: the product carries the x64 registration tool.
inline constexpr uint32_t kProductFlagToolX64 = 1u << 25;

// Whether the file registers through the registration tool.
inline bool UsesRegistrationTool(const FileSpec& f) {
  return f.registrationKind == 1 || f.registrationKind == 2 ||
         (f.registrationKind == 0 && (f.fileFlags & kFileFlagInstallCommand));
}

// [components.assembly]: the component is a shared assembly ("asm9") that
// its files make up; they are published into the system's cache.
struct AssemblySpec {
  uint32_t kind = 0;          // ComponentFlags: 0x10000 .NET, 0x20000 side-by-side, 0x80000 policy
  bool wide = false;          // a 64-bit assembly (its fallback folder is System64Folder)
  bool onlyWithStore = false; // its files install only when the cache is there
  std::wstring manifest;      // target text of the manifest (the .NET assembly file)
  std::wstring catalog;       // target text of the catalog; empty for none
  std::wstring identity;
  uint64_t keyToken = 0;
  std::wstring storeKey;
  std::wstring policyKey;
  SourcePos pos, manifestPos, catalogPos;
};

struct ComponentSpec {
  std::wstring name;
  std::wstring parent;  // name of the parent component; empty for a top-level one
  LocalText title;
  LocalText description;
  std::wstring condition;
  std::wstring folder;
  int32_t stateIfTrue = kStateSelected;
  int32_t stateIfFalse = kStateNotSelected;
  uint32_t flags = 0;  // ComponentFlags (kComponent... bits)
  std::vector<uint32_t> languages;
  std::vector<FileSpec> files;
  std::optional<AssemblySpec> assembly;
  SourcePos pos;
};

enum class ArchiveFormat { Zlib, Lzma, Lzma2 };
// Where the product's files go: into the archive appended to Setup.exe (split
// into "Disk%04u.vez" volumes after the first when a volume size is given),
// into a separate set of "Disk%04u.vez" volumes starting at Disk0001.vez, or
// into "_VelMain.vez" beside a small Setup.exe, to be put on a web server
// (the files of components with their own package go into "<Name>.vez"
// in every placement).
enum class ArchivePlacement { Appended, Separate, Web };

struct ArchiveSpec {
  ArchiveFormat format = ArchiveFormat::Lzma2;
  uint32_t level = 6;
  std::string password;  // ANSI bytes; empty = not enciphered
  bool maskPassword = true;
  uint64_t volumeSize = 0;  // 0 = one volume
  ArchivePlacement placement = ArchivePlacement::Appended;
  std::wstring downloadUrl;  // where the run downloads the packages from (DownloadUrl)
  SourcePos pos;
};

// A field value of a record written directly, as the project file spells it.
struct RawValue;
using RawArray = std::vector<RawValue>;
struct RawValue {
  // ActionName: an action of the same sequence by its name (a jump's target).
  enum class Kind { Integer, String, Array, LocalText, ActionName };
  Kind kind = Kind::Integer;
  int64_t integer = 0;
  std::wstring text;
  std::shared_ptr<RawArray> items;  // Array
  LocalText local;                  // LocalText
  SourcePos pos;
};

struct RawRecordSpec {
  uint32_t tag = 0;    // four ASCII characters in memory order
  std::wstring name;   // the id is derived from the tag and this name
  uint64_t id = 0;     // explicit id; 0 = derived
  std::vector<RawValue> fields;
  SourcePos pos;
};

// One action of a sequence: its type and its record fields by name (the
// friendly keys of the project file are already turned into field names).
// Fields not given take the builder's defaults (every CPU and platform, the
// type's built-in description).
struct ActionSpec {
  uint32_t tag = 0;
  std::wstring name;  // the Name field; names the action for jumps and its id
  std::vector<std::pair<std::wstring, RawValue>> fields;  // record field name, value
  SourcePos pos;
};

// A named sequence of actions ([[sequences]], or one of the standard ones).
struct SequenceSpec {
  std::wstring name;
  uint32_t eventId = 0;
  // A prerequisite's sequence is a "preh" with these fields and is listed in
  // the package's "pres" record.
  bool prerequisite = false;
  uint32_t prereqFlags = 0;
  std::wstring prereqCondition;
  std::vector<ActionSpec> actions;
  SourcePos pos;
};

// The components that own an install item, by name; empty = the product as a
// whole (the item then follows the run mode, not a selection).
using ComponentNames = std::vector<std::wstring>;

// [[folders]]: a folder of the product's own, with its removal rule.
struct FolderItemSpec {
  std::wstring path;          // folder text, for example "<INSTALLDIR>\logs"
  int32_t removeAction = -1;  // fldr RemoveAction: -1 when empty, -2 its files first, -3 all, 0 never
  bool temporary = false;     // FolderFlags bit 0: deleted with its contents when the run ends
  ComponentNames components;
  SourcePos pos;
};

// [[shortcuts]]: a shell link in a folder (the Start menu, the desktop, ...).
struct ShortcutSpec {
  LocalText name;             // file name without ".lnk"
  std::wstring folder;        // folder text that receives it
  std::wstring target;        // path or URL-like text, may refer to variables
  LocalText arguments;
  LocalText description;
  std::wstring workingFolder;
  std::wstring icon;          // target text of a file of the package; empty = the target's own icon
  int32_t iconIndex = 0;
  int32_t showCommand = window_style::kShowNormal;
  bool runAsAdministrator = false;
  ComponentNames components;
  SourcePos pos;
  SourcePos iconPos;
};

// The value model shared by registry, INI and environment items: what
// installing and removing do with the value found.
struct ValueRule {
  int32_t installAction = 5;  // sysx codes: 5 set, 1 set if absent, 2 update, 3 prepend, 4 append
  int32_t removeAction = -3;  // -3 delete, -2 delete if unchanged, -1 remove from list, -4 restore, 0 keep
  uint32_t separator = 0;     // list separator of codes 3, 4 and -1
};

// The registry value types a [[registry]] entry writes (the system's numbers).
namespace registry_type {
inline constexpr uint32_t kString = 1;
inline constexpr uint32_t kExpandString = 2;
inline constexpr uint32_t kBinary = 3;
inline constexpr uint32_t kDword = 4;
inline constexpr uint32_t kMultiString = 7;
inline constexpr uint32_t kQword = 11;
}  // namespace registry_type

// [[registry]]: a key, or a value in a key.
struct RegistrySpec {
  std::wstring keyPath;       // "HKEY_LOCAL_MACHINE\Software\..." (root name in full)
  int32_t view = 0;           // regk RegistryView
  int32_t keyRemoveAction = -1;  // regk RemoveAction
  bool keyRemoveGiven = false;   // the project chose it (two entries of one key must agree)
  bool keyOnly = false;       // no value: the entry names the key alone
  std::wstring valueName;     // "" = the key's default value
  uint32_t valueType = registry_type::kString;
  LocalText data;             // the value as text (the registry value text encoding)
  bool hidden = false;        // the data is kept in a hidden variable
  ValueRule rule;
  ComponentNames components;
  SourcePos pos;
};

// [[ini]]: one key of an INI file section.
struct IniSpec {
  LocalText file;
  LocalText section;
  std::wstring key;
  LocalText value;
  ValueRule rule;
  ComponentNames components;
  SourcePos pos;
};

// [[environment]]: a variable of the user's or the system's environment.
struct EnvironmentSpec {
  std::wstring name;
  LocalText value;
  bool user = false;  // SysFlags bit 1: HKEY_CURRENT_USER\Environment
  ValueRule rule;
  ComponentNames components;
  SourcePos pos;
};

// [[services]]: a service the package defines (program set: a "svc " item)
// or one that exists on the machine (no program: a "svca" item), with the
// operations performed on it when its component is installed and removed.
struct ServiceFailureAction {
  uint32_t type = 0;   // SC_ACTION_NONE 0, RESTART 1, REBOOT 2, RUN_COMMAND 3
  uint32_t delay = 0;  // milliseconds
};
struct ServiceSpec {
  std::wstring name;
  std::wstring program;  // target text of one of the package's files; empty: an existing service
  std::wstring arguments;
  LocalText displayName;
  LocalText description;
  uint32_t serviceType = 0x10;  // SERVICE_WIN32_OWN_PROCESS
  uint32_t startType = 3;       // SERVICE_DEMAND_START; bit 16: delayed automatic start
  uint32_t errorControl = 1;    // SERVICE_ERROR_NORMAL
  std::wstring account;
  std::wstring passwordVariable;
  std::wstring loadOrderGroup;
  std::vector<std::wstring> dependencies;
  uint32_t resetPeriod = 0;  // seconds; 0: never reset
  std::wstring failureCommand;
  LocalText rebootMessage;
  std::vector<ServiceFailureAction> failureActions;
  uint32_t installOps = 0;
  uint32_t removeOps = 0;
  ComponentNames components;
  SourcePos pos;
  SourcePos programPos;
};

struct ProductSpec {
  std::wstring name;
  std::wstring version;  // "major.minor[.build[.revision]]"
  uint16_t versionParts[4] = {};
  std::wstring publisher;
  std::wstring description;
  std::wstring copyright;
  Guid productCode{};
  std::wstring productCodeText;  // "{...}" in upper case
  Guid packageCode{};
  bool packageCodeGiven = false;
  std::wstring logName;
  std::wstring defaultFolder;  // value of INSTALLDIR
  std::wstring mainSequence;   // names of "aseq" records written directly
  std::wstring executeSequence;
  uint32_t productFlags = 0;
  uint32_t fatalFailures = 0xFFFFFFFF;  // every failure class ends the run; bit 10 lets the user cancel
  int32_t installScope = 2;             // all users when the rights suffice, else the current user
  std::vector<std::pair<std::wstring, std::wstring>> uninstallValues;  // extra name=value entries
  std::wstring displayIcon;  // an installed file's target text (",N" may follow); empty = the cached setup program
  SourcePos displayIconPos;
  std::wstring aboutUrl;     // "URLInfoAbout"
  std::wstring helpUrl;      // "HelpLink"
  std::wstring updateUrl;    // "URLUpdateInfo"
  std::wstring processList;  // programs the running-process check asks to close, separated by ";"
  SourcePos pos;
};

struct SupportFile {
  std::wstring path;  // relative to the project file; empty = none
  SourcePos pos;
};

// The texts of one language for string ids of the resource container: the
// built-in strings (a translation, or new wording) and the product's own
// messages (ids the built-in table does not use). Language 0: the default
// texts, which a run takes when its language has none.
struct LanguageTexts {
  uint16_t language = 0;
  std::vector<std::pair<uint16_t, std::wstring>> texts;  // id, text
  SourcePos pos;
};

// The certificate that signs the package (tools/velbuild signs with
// osslsigncode); paths relative to the project file.
struct SigningSpec {
  std::wstring certificate;  // PEM or DER certificate (chain), with key
  std::wstring key;          // its private key
  std::wstring pkcs12;       // or both in one PKCS#12 file
  std::wstring passwordEnv;  // environment variable with the key's password
  SourcePos pos;
};

struct StoredFileSpec {
  std::wstring source;
  std::wstring name;  // file name in the run's working folder
  SourcePos pos;
};

// [[upgrades]]: another product, usually an earlier version of this one,
// removed through its uninstall entry before the installation (a210).
struct UpgradeSpec {
  std::wstring productCode;  // "{...}" in upper case; empty = this product's own code
  std::wstring minVersion;   // the installed "DisplayVersion" at least this; empty = no bound
  std::wstring maxVersion;   // at most this; empty = no bound (below this version for the own code)
  bool required = true;      // refuse the installation when it cannot be removed (UninstallMode 1, else 2)
  bool ask = false;          // ask the user first (UninstallFlags bit 0)
  bool updateRemoval = true; // " /u": items marked to stay are left for this version
  std::wstring arguments;    // replaces what the setup adds to the command
  SourcePos pos;
};

// [[prerequisites]]: a program installed before the product, when its
// condition says it is missing (a "preh" sequence).
struct PrerequisiteSpec {
  std::wstring name;
  std::wstring storedName;  // the program, carried as a stored file of this name
  std::wstring arguments;
  std::wstring condition;   // true while the prerequisite is missing
  bool needsAdmin = false;
  std::vector<uint32_t> restartCodes;  // exit codes that mean "installed, restart needed"
  SourcePos pos;
};

// What an installation does with the add-ons registered with the product.
enum class AddOnPolicy { Keep, Repair, Remove };

// [[bitmaps]], [[rich_texts]]: a file carried in the resource container
// under (id, language); language 0 is neutral.
struct ContainerFileSpec {
  uint16_t id = 0;
  uint16_t language = 0;
  std::wstring source;  // relative to the project file
  SourcePos pos;
};

// [wizard]: the standard wizard pages of the standard sequences. Paths are
// relative to the project file, per language like a text (the default
// serves every language without its own).
struct WizardSpec {
  bool enabled = false;  // the table is there: interactive runs show the pages
  bool welcome = true;
  bool information = true;  // when there is an information text (or a readme)
  bool licence = true;      // when there is a licence text
  bool options = true;
  bool completed = true;
  LocalText licenceFile;      // rich or plain text
  LocalText informationFile;  // rich or plain text; empty: the project's readme
  LocalText welcomeTitle;
  LocalText welcomeText;
  std::wstring webSite;
  std::wstring email;
  std::wstring runApplication;  // target text of the program the Completed page offers to start
  SourcePos pos;
  SourcePos licencePos;
  SourcePos informationPos;
};

struct Project {
  std::wstring path;         // project file as given
  std::wstring displayPath;  // as given, for messages
  std::wstring directory;    // folder of the project file (payload paths are relative to it)
  ProductSpec product;
  std::vector<LanguageSpec> languages;  // the first is the package's default
  std::vector<VariableSpec> variables;
  std::vector<ComponentSpec> components;
  SupportFile readme;
  SupportFile icon;
  SupportFile extensionLibrary;  // "_Setupx.dll" of the package; empty = none
  std::vector<StoredFileSpec> storedFiles;
  ArchiveSpec archive;
  SigningSpec signing;
  std::vector<LanguageTexts> texts;
  std::vector<RawRecordSpec> records;
  std::vector<SequenceSpec> sequences;
  std::vector<FolderItemSpec> folders;
  std::vector<ShortcutSpec> shortcuts;
  std::vector<RegistrySpec> registry;
  std::vector<IniSpec> ini;
  std::vector<EnvironmentSpec> environment;
  std::vector<ServiceSpec> services;
  std::vector<ContainerFileSpec> bitmaps;    // BMP files, stored as packed DIBs (type 2)
  std::vector<ContainerFileSpec> richTexts;  // rich or plain text (type 66)
  std::vector<ContainerFileSpec> icons;      // .ico files: group icons of the setup program (language 0)
  std::vector<UpgradeSpec> upgrades;
  std::vector<PrerequisiteSpec> prerequisites;
  AddOnPolicy addOns = AddOnPolicy::Keep;
  WizardSpec wizard;
};

// Whether a file of the project registers through the registration tool, so
// that the package carries it.
inline bool CarriesRegistrationTool(const Project& project) {
  for (const ComponentSpec& c : project.components)
    for (const FileSpec& f : c.files)
      if (UsesRegistrationTool(f)) return true;
  return false;
}

}  // namespace vel::builder
