#pragma once
// The selectable components of the product: "cmp9" records and the assembly
// variant "asm9" that derives from it. Serialized fields: rec::cmp9::Name,
// ..., rec::cmp9::ComponentInstalled; this header adds the selection states,
// the flag bits and the run-time fields that indexing and planning fill.
#include <cstdint>

#include "containers/object_store.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "runtime/ptr_list.h"

namespace vel {

// Selection states (Selection, StateIfTrue, StateIfFalse).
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

// RunAction and EffectiveAction values.
enum ComponentAction : int32_t {
  kComponentNoAction = 0,
  kComponentInstall = 1,
  kComponentRemove = 2,
};

// ComponentInstalled values.
inline constexpr int32_t kComponentIsInstalled = 1;
inline constexpr int32_t kComponentNotInstalled = 2;

// Run-time fields of "cmp9" and "asm9" (never serialized, zero at load).
struct ComponentRuntime : RecordRuntime {
  PtrList<Record> ChildList;   // resolved Children, display order
  Record* Parent = nullptr;    // resolved parent; null for a top-level component
  bool InTree = false;         // placed by indexing (top level or one parent's child)
  int32_t RunAction = 0;       // ComponentAction chosen by planning
  int32_t EffectiveAction = 0; // what item planning reads as the requested action
  uint32_t InstallDemand = 0;  // > 0: the component and all its ancestors are selected
  uint64_t InstallBytes = 0;   // bytes to install for the component and its sub-tree
  uint64_t RemoveBytes = 0;    // bytes to remove for the component and its sub-tree
  // "asm9" only: what the assembly items did this run.
  uint32_t InstalledByRun = 0;        // this run published the assembly
  int32_t UninstallDisposition = 0;   // outcome of the last unpublication (1 to 6)
};

// The run-time fields; created empty on first use.
inline ComponentRuntime& ComponentLinks(Record& component) { return RuntimeFields<ComponentRuntime>(component); }
// Null when the component has none yet (never indexed or planned).
inline const ComponentRuntime* FindComponentLinks(const Record& component) {
  return FindRuntimeFields<ComponentRuntime>(component);
}

inline Record* ComponentParent(const Record& component) {
  const ComponentRuntime* links = FindComponentLinks(component);
  return links ? links->Parent : nullptr;
}
inline int32_t ComponentRunAction(const Record& component) {
  const ComponentRuntime* links = FindComponentLinks(component);
  return links ? links->RunAction : 0;
}
inline int32_t ComponentEffectiveAction(const Record& component) {
  const ComponentRuntime* links = FindComponentLinks(component);
  return links ? links->EffectiveAction : 0;
}

}  // namespace vel
