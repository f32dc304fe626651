/*
 * Walks the component tree with a stack of its own and builds the name lookup on that walk. Each
 * stack frame remembers a component and the next child to enter, so one loop serves both visiting
 * orders. For a component A with children B and C, parents first gives A, B, C and the default
 * gives B, C, A.
 */
#include "engine/component_tree.h"

#include <vector>

#include "engine/component_records.h"
#include "runtime/string_compare.h"

namespace vel {

namespace {

bool Skipped(const Record& component, unsigned flags) {
  return (flags & kWalkSelectedOnly) && Get(component, rec::cmp9::Selection) < kStateSelected;
}

// A component without run-time fields counts as a leaf; looking it up this way does not create
// them.
const PtrList<Record>* ChildrenOf(const Record& component) {
  const ComponentRuntime* links = FindComponentLinks(component);
  return links ? &links->ChildList : nullptr;
}

}  // namespace

Record* WalkComponents(SetupDatabase& db, ComponentVisitor visitor, void* context, unsigned flags) {
  const bool parentFirst = (flags & kWalkParentFirst) != 0;
  // An explicit stack: the depth of the tree never depends on the thread's stack.
  struct Frame {
    Record* component;
    uint32_t next;  // index of the next child to enter
  };
  std::vector<Frame> stack;
  for (Record* top : db.components) {
    if (Skipped(*top, flags)) continue;
    if (parentFirst && !visitor(db, *top, context)) return top;
    stack.push_back({top, 0});
    while (!stack.empty()) {
      Record* current = stack.back().component;
      const PtrList<Record>* children = ChildrenOf(*current);
      uint32_t index = stack.back().next;
      if (children && index < children->Count()) {
        // Advanced before the child is tested or entered, otherwise the loop would come back to
        // the same child for ever.
        ++stack.back().next;
        Record* child = children->Get(index);
        // A skipped child is never pushed, which is what leaves out its whole sub-tree.
        if (Skipped(*child, flags)) continue;
        if (parentFirst && !visitor(db, *child, context)) return child;
        stack.push_back({child, 0});
        continue;
      }
      stack.pop_back();
      if (!parentFirst && !visitor(db, *current, context)) return current;
    }
  }
  return nullptr;
}

Record* FindComponent(SetupDatabase& db, TextView name) {
  // An empty name would otherwise match a component whose Name is empty.
  if (name.empty()) return nullptr;
  // The visitor returns false on a match, so the component where the walk stops is the result.
  return ForEachComponent(db, kWalkParentFirst,
                          [&](Record& component) { return !EqualIgnoreCase(Get(component, rec::cmp9::Name), name); });
}

bool ComponentFolderChangeable(const SetupDatabase&, const Record& component) {
  constexpr uint32_t kBoth = kComponentFolderChangeable | kComponentUserOption;
  return (Get(component, rec::cmp9::ComponentFlags) & kBoth) == kBoth &&
         Get(component, rec::cmp9::ComponentInstalled) != kComponentIsInstalled &&
         !Get(component, rec::cmp9::Folder).empty();
}

}  // namespace vel
