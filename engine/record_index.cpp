/*
 * Turns a loaded database into its working lists. One walk sorts the records by tag: some go
 * straight into a list, while components, install items and prerequisite lists are set aside,
 * because their references can only be followed once the walk has met every record. The component
 * tree and the prerequisites are then resolved, the lists sorted, the items handed to the resolver
 * and the variables' hooks connected. The first error is kept and ends the work before the
 * sorting.
 */
#include "engine/record_index.h"

#include <vector>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/component_records.h"
#include "engine/language_select.h"
#include "engine/product_records.h"
#include "engine/size_totals.h"
#include "variables/predefined_target.h"
#include "variables/reference_values.h"
#include "variables/symbols.h"
#include "variables/variables_host.h"

namespace vel {

namespace {

ItemLinkResolver& Resolver() {
  static ItemLinkResolver resolver = nullptr;
  return resolver;
}

// What the walk met besides the records that go straight into a list.
struct IndexWalk {
  SetupDatabase& db;
  std::vector<Record*> components;
  std::vector<Record*> items;  // fldr, file, shct: their folder links
  std::vector<Record*> prerequisiteLists;
  DWORD error = 0;

  void Append(PtrList<Record>& list, Record& record) {
    // After a failure nothing more is appended, but the walk goes on; IndexDatabase reads the
    // error afterwards.
    if (!error && !list.Append(&record)) error = ERROR_OUTOFMEMORY;
  }

  void Visit(Record& record) {
    const uint32_t tag = record.type->tag;
    if (tag == rec::symb::kTag) {
      if (!error) error = AddSymbolToIndex(db, record);
    } else if (tag == rec::lang::kTag) {
      // The stored bit is dropped before the test, so a locale that is missing here loses it while
      // the other flags survive.
      uint32_t flags = Get(record, rec::lang::LangFlags) & ~kLanguageInstalled;
      if (LanguageLocaleInstalled(LanguageIdOf(record))) flags |= kLanguageInstalled;
      Set(record, rec::lang::LangFlags, flags);
      if (flags & kLanguageInstalled) Append(db.languages, record);
    } else if (tag == rec::fsta::kTag) {
      Append(db.trackedPaths, record);
    } else if (tag == rec::fldr::kTag) {
      Append(db.folders, record);
      items.push_back(&record);
    } else if (tag == rec::file::kTag) {
      Append(db.files, record);
      items.push_back(&record);
    } else if (tag == rec::shct::kTag) {
      items.push_back(&record);
    } else if (tag == rec::regk::kTag) {
      Append(db.registryKeys, record);
    } else if (tag == rec::inst::kTag) {
      if (!db.product) db.product = &record;
    } else if (IsRecordOf(&record, rec::cmp9::kTag)) {
      components.push_back(&record);
    } else if (tag == rec::pres::kTag) {
      prerequisiteLists.push_back(&record);
    }
  }
};

// Resetting the product matters for a rebuild: Visit fills it only while it is null, so the old
// record would otherwise stay.
void ClearIndexes(SetupDatabase& db) {
  ClearSymbolIndex(db);
  db.languages.Free();
  db.trackedPaths.Free();
  db.components.Free();
  db.folders.Free();
  db.files.Free();
  db.registryKeys.Free();
  db.product = nullptr;
}

// The tree from the product's Components down. Every component takes its
// place once: a child that is already in the tree (listed twice, or an
// ancestor of its lister) is left out, so that walks always end.
DWORD BuildComponentTree(SetupDatabase& db, const std::vector<Record*>& components) {
  // Reset every component, not just the reachable ones: an InTree left from an earlier build would
  // keep the component out of the new tree.
  for (Record* component : components) {
    ComponentRuntime& links = ComponentLinks(*component);
    links.ChildList.Free();
    links.Parent = nullptr;
    links.InTree = false;
  }
  // Without a product record the tree stays empty, which is not an error.
  if (!db.product) return 0;
  std::vector<Record*> pending;
  for (uint64_t id : Get(*db.product, rec::inst::Components)) {
    Record* top = FindRecord(db, id, rec::cmp9::kTag);
    if (!top || ComponentLinks(*top).InTree) continue;
    if (!db.components.Append(top)) return ERROR_OUTOFMEMORY;
    ComponentLinks(*top).InTree = true;
    pending.push_back(top);
  }
  // Breadth first, with pending growing during the loop, hence the index instead of iterators.
  // With A and B at the top and A listing C and B, C goes under A, while B is already in the tree
  // and stays at the top.
  for (size_t next = 0; next < pending.size(); ++next) {
    Record* parent = pending[next];
    ComponentRuntime& parentLinks = ComponentLinks(*parent);
    for (uint64_t id : Get(*parent, rec::cmp9::Children)) {
      Record* child = FindRecord(db, id, rec::cmp9::kTag);
      if (!child) continue;
      ComponentRuntime& childLinks = ComponentLinks(*child);
      if (childLinks.InTree) continue;
      if (!parentLinks.ChildList.Append(child)) return ERROR_OUTOFMEMORY;
      childLinks.InTree = true;
      childLinks.Parent = parent;
      pending.push_back(child);
    }
  }
  return 0;
}

DWORD ResolvePrerequisites(SetupDatabase& db, Record& list) {
  PtrList<Record>& resolved = RuntimeFields<PrerequisitesRuntime>(list).Prerequisites;
  resolved.Free();
  for (uint64_t id : Get(list, rec::pres::Prerequisites)) {
    Record* prerequisite = FindRecord(db, id, rec::preh::kTag);
    if (prerequisite && !resolved.Append(prerequisite)) return ERROR_OUTOFMEMORY;
  }
  return 0;
}

int32_t RequestedStateOf(SetupDatabase&, const Record& component) { return ComponentRunAction(component); }

// What the variables read from the product engine: the components' requested
// states for conditions, and the totals behind the target volume symbols.
void ConnectVariablesHooks() {
  Host().requestedComponentState = RequestedStateOf;
  // The totals are looked up at each call, so an object the setup core supplies later is used from
  // then on.
  TargetVolume().requiredBytes = [] { return CurrentSizeTotals().InstallTotal; };
  TargetVolume().freeSpaceChanged = [](uint64_t freeBytes) { CurrentSizeTotals().FreeSpace = freeBytes; };
}

}  // namespace

void SetItemLinkResolver(ItemLinkResolver resolver) { Resolver() = resolver; }

DWORD IndexDatabase(SetupDatabase& db) {
  ClearIndexes(db);
  IndexWalk walk{db};
  ForEachRecord(db, 0, [&](Record& record) {
    walk.Visit(record);
    return true;
  });
  DWORD error = walk.error;
  if (!error) error = BuildComponentTree(db, walk.components);
  for (Record* list : walk.prerequisiteLists) {
    if (!error) error = ResolvePrerequisites(db, *list);
  }
  if (error) return error;
  SortSymbolIndex(db);
  SortFileIndex(db);
  // Runs after the walk, so an item can refer to a folder that comes later in table order.
  if (ItemLinkResolver resolver = Resolver()) {
    for (Record* item : walk.items) resolver(db, *item);
  }
  ConnectVariablesHooks();
  return 0;
}

}  // namespace vel
