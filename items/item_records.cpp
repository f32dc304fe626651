/*
 * Creates an item's run-time fields on first use, choosing the struct through a table of factories
 * keyed by type tag. A factory must be registered before the first ItemFields call on a record,
 * because fields once created are kept.
 */
#include "items/item_records.h"

#include <array>

namespace vel {
namespace {

struct FactoryEntry {
  uint32_t tag = 0;
  ItemRuntimeFactory factory = nullptr;
};
// One entry per install item type is enough: there are eleven.
std::array<FactoryEntry, 16> g_factories;

ItemRuntimeFactory FactoryFor(const TypeDescriptor* type) {
  // The record's own type is tried before its parents, so the most derived registration wins.
  for (; type; type = type->parent) {
    for (const FactoryEntry& entry : g_factories) {
      if (entry.factory && entry.tag == type->tag) return entry.factory;
    }
  }
  return nullptr;
}

}  // namespace

DWORD SetItemRuntimeFactory(uint32_t tag, ItemRuntimeFactory factory) {
  const TypeDescriptor* type = FindType(tag);
  if (!type || !TypeDerivesFrom(type, rec::insi::kTag)) return ERROR_INVALID_PARAMETER;
  FactoryEntry* freeEntry = nullptr;
  for (FactoryEntry& entry : g_factories) {
    if (entry.factory && entry.tag == tag) {
      entry.factory = factory;
      return 0;
    }
    // The search goes on past a free entry, since removals leave gaps: with entry 0 free and the
    // tag in entry 3, entry 3 is updated and no duplicate is added.
    if (!entry.factory && !freeEntry) freeEntry = &entry;
  }
  if (!factory) return 0;
  if (!freeEntry) return ERROR_OUTOFMEMORY;
  *freeEntry = {tag, factory};
  return 0;
}

ItemRuntime& ItemFields(Record& item) {
  if (!item.runtime) {
    ItemRuntimeFactory factory = FactoryFor(item.type);
    item.runtime = factory ? factory() : std::make_unique<ItemRuntime>();
  }
  ItemRuntime* fields = dynamic_cast<ItemRuntime*>(item.runtime.get());
  if (!fields) std::abort();  // run-time fields of another record family
  return *fields;
}

void NoteItemEffect(Record& item, ItemEffect effect, int32_t newState) {
  ItemRuntime& fields = ItemFields(item);
  // Must precede SetInstallState, which overwrites the state saved here.
  fields.PreviousState = InstallStateOf(item);
  fields.Effect = effect;
  SetInstallState(item, newState);
}

std::wstring TagChars(uint32_t tag) {
  std::wstring text(4, L' ');
  // Lowest byte first: 0x656C6966 gives 0x66, 0x69, 0x6C, 0x65, which reads "file".
  for (int i = 0; i < 4; ++i) text[i] = static_cast<wchar_t>((tag >> (8 * i)) & 0xFF);
  return text;
}

}  // namespace vel
