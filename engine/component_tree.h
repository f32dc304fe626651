#pragma once
// Walks and lookups over the component tree that indexing built: the
// database's top-level component list and each component's ChildList.
#include <type_traits>

#include "containers/object_store.h"
#include "runtime/text_view.h"

namespace vel {

enum WalkComponentFlags : unsigned {
  kWalkSelectedOnly = 1u << 0,  // skip components whose Selection is below 3, with their sub-trees
  kWalkParentFirst = 1u << 1,   // visit a component before its children (default: children first)
};

// Returns true to go on, false to stop at this component.
using ComponentVisitor = bool (*)(SetupDatabase& db, Record& component, void* context);

// Visits the tree in display order; returns the component at which the
// visitor stopped, or null when it visited everything.
Record* WalkComponents(SetupDatabase& db, ComponentVisitor visitor, void* context, unsigned flags);

// The same with a callable f(Record&) -> bool.
template <class F>
Record* ForEachComponent(SetupDatabase& db, unsigned flags, F&& f) {
  using Callable = std::remove_reference_t<F>;
  return WalkComponents(
      db, [](SetupDatabase&, Record& component, void* context) { return (*static_cast<Callable*>(context))(component); },
      const_cast<void*>(static_cast<const void*>(&f)), flags);
}

// The first component in the tree (parents first) whose Name equals name,
// ASCII case ignored; null for an empty or unknown name.
Record* FindComponent(SetupDatabase& db, TextView name);

// True when ComponentFlags has bits 0 and 2, the component is not installed
// (ComponentInstalled is not 1) and its Folder is not empty.
bool ComponentFolderChangeable(const SetupDatabase& db, const Record& component);

}  // namespace vel
