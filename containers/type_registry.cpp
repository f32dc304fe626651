/*
 * Keeps pointers to the type descriptors in one process-wide vector sorted by tag, and answers
 * questions about fields and ancestry by walking the parent chain. RegisterTypes has to run before
 * FindType or BindActionHandlers can succeed. The descriptors stay the caller's objects, and
 * binding a handler table writes into them directly.
 */
#include "containers/type_registry.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "runtime/format.h"

namespace vel {
namespace {

// Sorted by tag at registration; searched by binary search.
std::vector<TypeDescriptor*>& Registry() {
  static std::vector<TypeDescriptor*> types;
  return types;
}

bool TagLess(const TypeDescriptor* a, const TypeDescriptor* b) { return a->tag < b->tag; }

bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

TypeDescriptor* FindMutableType(uint32_t tag) {
  auto& registry = Registry();
  auto it = std::lower_bound(registry.begin(), registry.end(), tag,
                             [](const TypeDescriptor* t, uint32_t key) { return t->tag < key; });
  return it != registry.end() && (*it)->tag == tag ? *it : nullptr;
}

}  // namespace

// Climbs until a type's own fields start at or below the index. If a type has firstField 3 and
// fieldCount 2, index 4 is its own field 1, index 5 gives null and index 1 is left to the parent.
const FieldSpec* FieldAt(const TypeDescriptor& type, int index) {
  for (const TypeDescriptor* t = &type; t; t = t->parent) {
    if (index >= t->firstField) {
      int own = index - t->firstField;
      return own < t->fieldCount ? &t->fields[own] : nullptr;
    }
  }
  return nullptr;
}

// The search starts at the most derived type, so its field hides an ancestor's of the same name.
int FindField(const TypeDescriptor& type, std::string_view name) {
  for (const TypeDescriptor* t = &type; t; t = t->parent) {
    for (int i = 0; i < t->fieldCount; ++i) {
      if (t->fields[i].name && name == t->fields[i].name) return t->firstField + i;
    }
  }
  return -1;
}

bool TypeDerivesFrom(const TypeDescriptor* type, uint32_t tag) {
  for (; type; type = type->parent) {
    if (type->tag == tag) return true;
  }
  return false;
}

void RegisterTypes(TypeDescriptor* const* types) {
  auto& registry = Registry();
  registry.clear();
  // A null array is accepted and leaves the registry empty.
  for (; types && *types; ++types) registry.push_back(*types);
  // Heap sort in place; sort_heap requires the heap built here, and FindMutableType requires the
  // sorted result.
  std::make_heap(registry.begin(), registry.end(), TagLess);
  std::sort_heap(registry.begin(), registry.end(), TagLess);
}

void UnregisterTypes() {
  auto& registry = Registry();
  registry.clear();
  registry.shrink_to_fit();
}

size_t RegisteredTypeCount() { return Registry().size(); }

const TypeDescriptor* FindType(uint32_t tag) { return FindMutableType(tag); }

bool CarriesActionHandlers(uint32_t tag) {
  // The first character is the lowest byte, so "a000" is 0x30303061 and the last digit needs no
  // mask.
  bool action = (tag & 0xFF) == 'a' && IsDigit((tag >> 8) & 0xFF) && IsDigit((tag >> 16) & 0xFF) &&
                IsDigit(tag >> 24);
  return action && tag != MakeTag("a129") && tag != MakeTag("a130");
}

Status BindActionHandlers(uint32_t tag, const ActionHandlerTable* table) {
  TypeDescriptor* type = FindMutableType(tag);
  if (!type) return status::kUnsupportedType;
  if (!CarriesActionHandlers(tag)) return status::kInvalidParameter;
  type->actionHandlers = table;
  return 0;
}

const wchar_t* TagText(uint32_t tag) {
  static wchar_t buffers[4][32];
  static std::atomic<uint32_t> next{0};
  // The atomic counter hands each call the next buffer, so a result is overwritten by the fourth
  // call after it.
  wchar_t* buffer = buffers[++next % 4];
  // "%.4s": the characters up to the first NUL, at most four.
  wchar_t name[5] = {};
  for (int i = 0; i < 4; ++i) {
    wchar_t c = static_cast<wchar_t>((tag >> (8 * i)) & 0xFF);
    if (c == 0) break;
    name[i] = c;
  }
  FormatBounded(buffer, buffer + 31, L"%ls (%08lX)", name, static_cast<unsigned long>(tag));
  return buffer;
}

}  // namespace vel
