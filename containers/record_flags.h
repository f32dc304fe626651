#pragma once
// The meaning of the stored flag bits and state values of the records that
// both the package builder writes and the engine reads: the product record's
// ProductFlags, a prerequisite's PrereqFlags, a component's selection states,
// ComponentFlags and ComponentInstalled, and a symbol's SymbolFlags. They are
// part of the database format, so they live beside the record types
// (record_types.h) rather than with the code that acts on them.
#include <cstdint>

namespace vel {

// ProductFlags bits.
enum ProductFlagBits : uint32_t {
  kProductUninstallString = 1u << 0,       // write "UninstallString"
  kProductQuietUninstallString = 1u << 1,  // write "QuietUninstallString"
  kProductNoLanguageDialog = 1u << 2,      // never show the language dialog
  kProductExtensionDll = 1u << 4,          // the package carries "_Setupx.dll"
  kProductRetryCancelOnly = 1u << 5,       // the running-process check offers Retry and Cancel
  kProductDeferLockedFiles = 1u << 6,      // replace locked files at the next start without asking
  kProductAddOn = 1u << 7,                 // an add-on of a main product
  kProductModifyPath = 1u << 9,            // write "ModifyPath"
  kProductRestartManager = 1u << 11,       // shut down applications holding files to replace
  kProductKey32BitView = 1u << 12,         // the product key lives in the 32-bit registry view
  kProductSelfRegOption = 1u << 13,        // self-registration option (with bits 24 to 26)
  kProductSelfRegMask = 7u << 24,          // self-registration options
  kProductFilesInOwnArchive = 1u << 28,    // product files in the setup's own archive
  kProductFilesSpanned = 1u << 29,         // product files in disk-spanned archives
  kProductWebPackage = 1u << 30,           // the main archive is downloaded
};

// The file name of a web package's downloaded main archive, on the server and
// on disk; a component's own package is its Name followed by ".vez".
inline constexpr wchar_t kWebMainArchiveName[] = L"_VelMain.vez";
inline constexpr wchar_t kComponentPackageSuffix[] = L".vez";

// PrereqFlags of "preh".
inline constexpr uint32_t kPrereqNeedsAdmin = 1u << 0;

// Selection states of "cmp9" (Selection, StateIfTrue, StateIfFalse).
enum SelectionState : int32_t {
  kStateNotAvailable = 0,  // fails the CPU, platform or language test
  kStateDisabled = 1,
  kStateNotSelected = 2,
  kStateSelected = 3,
  kStateSelectedFixed = 4,
};
inline bool IsSelectedState(int32_t state) { return state == kStateSelected || state == kStateSelectedFixed; }

// ComponentFlags bits.
enum ComponentFlagBits : uint32_t {
  kComponentFolderChangeable = 1u << 0,  // the user may change the folder (with kComponentUserOption)
  kComponentExclusive = 1u << 1,         // one selected among the exclusive children of a parent
  kComponentUserOption = 1u << 2,        // shown in the option tree, remembered in the product state
  kComponentLanguageBound = 1u << 3,     // offered only in its Languages
  kComponentOwnPackage = 1u << 4,        // files come from the component's own package (PackagePath)
  kComponentAssemblyKindMask = (1u << 16) | (1u << 17) | (1u << 19),  // "asm9": the assembly kind
};

// ComponentInstalled values.
inline constexpr int32_t kComponentIsInstalled = 1;
inline constexpr int32_t kComponentNotInstalled = 2;

// SymbolFlags bits of "symb".
inline constexpr uint32_t kSymbolHasValue64 = 0x1;  // the record carries a 64-bit value (only before indexing)
inline constexpr uint32_t kSymbolHidden = 0x10;     // the value is never written to the trace log

}  // namespace vel
