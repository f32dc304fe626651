#include "runtime/heap_string.h"

#include <algorithm>
#include <cwchar>

namespace vel {

HeapString DuplicateText(TextView text) {
  if (text.empty()) return nullptr;
  auto* copy = static_cast<wchar_t*>(MemAlloc((text.size() + 1) * sizeof(wchar_t), kMemRaise));
  *std::copy(text.begin(), text.end(), copy) = L'\0';
  return HeapString(copy);
}

HeapString DuplicateTextN(const wchar_t* text, size_t maxCount) {
  return DuplicateText(TextView(text, text ? wcsnlen(text, maxCount) : 0));
}

void AssignText(HeapString& field, const wchar_t* source, size_t maxLength) {
  if (source == field.get()) return;
  // The copy is made before the old value goes, so a source inside the field
  // itself stays readable.
  field = DuplicateTextN(source, maxLength);
}

}  // namespace vel
