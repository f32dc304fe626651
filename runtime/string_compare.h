#pragma once
// Comparison and search that ignore case the way the whole system does: only
// A to Z fold to a to z, every other code unit compares by its value. Ordinal
// comparison and case-sensitive search are the view's own compare and find.
#include <cstddef>
#include <string_view>

#include "runtime/text_view.h"

namespace vel {

// Negative, zero or positive; a null string equals an empty one.
int CompareIgnoreCase(TextView a, TextView b);
bool EqualIgnoreCase(TextView a, TextView b);

// Position of text in a table of strings ended by a null entry, or -1.
int IndexInTable(TextView text, const wchar_t* const* table);

// Position of the first match at or after from, or npos.
size_t FindIgnoreCase(TextView text, TextView pattern, size_t from = 0);
// Position of the last match that starts at or before from, or npos.
size_t FindLastIgnoreCase(TextView text, TextView pattern, size_t from = std::wstring_view::npos);

}  // namespace vel
