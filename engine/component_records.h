#pragma once
// The selectable components of the product: "cmp9" records and the assembly
// variant "asm9" that derives from it. Serialized fields: rec::cmp9::Name,
// ..., rec::cmp9::ComponentInstalled; their selection states and flag bits are
// in containers/record_flags.h; this header adds the run actions and the
// run-time fields that indexing and planning fill.
#include <cstdint>

#include "containers/object_store.h"
#include "containers/object_store_fields.h"
#include "containers/record_flags.h"
#include "containers/record_types.h"
#include "runtime/ptr_list.h"

namespace vel {

// RunAction and EffectiveAction values.
enum ComponentAction : int32_t {
  kComponentNoAction = 0,
  kComponentInstall = 1,
  kComponentRemove = 2,
};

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
