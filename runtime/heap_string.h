#pragma once
// Heap strings: a string on the process heap owned by exactly one field. An
// empty text is never allocated: duplicating it gives null, and readers treat a
// null field as the empty string. Allocation failure raises 0xEBAD0004.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/memory.h"
#include "runtime/text_view.h"

namespace vel {

struct HeapStringFree {
  void operator()(wchar_t* text) const noexcept { MemFree(text); }
};
using HeapString = std::unique_ptr<wchar_t[], HeapStringFree>;

// A heap copy of text; null when text is empty.
HeapString DuplicateText(TextView text);
// A heap copy of at most maxCount units of text (which need not be terminated
// within them), sized for what it receives; null when that is nothing.
HeapString DuplicateTextN(const wchar_t* text, size_t maxCount);

// Sets field from at most maxLength units of source. The field's own value
// leaves it unchanged; an empty source or a length of 0 frees it and leaves null.
void AssignText(HeapString& field, const wchar_t* source, size_t maxLength = SIZE_MAX);

}  // namespace vel
