#pragma once
// Comparison and search that ignore case the way the whole system does: only
// A to Z fold to a to z, every other code unit compares by its value. Orders
// are those of the UTF-16 units on every platform (where a wchar_t holds a
// code point, one above U+FFFF sorts as its surrogate pair, below U+E000), so
// whatever they order in a package comes out the same from either builder.
// Case-sensitive search is the view's own find.
#include <cstddef>
#include <string_view>

#include "runtime/text_view.h"

namespace vel {

// Negative, zero or positive; a null string equals an empty one.
int CompareIgnoreCase(TextView a, TextView b);
// The same without folding: what orders names, records and files that reach
// a package (a std::wstring's own operator< differs between the platforms).
int CompareOrdinal(TextView a, TextView b);
// CompareOrdinal as the ordering of std::map, std::set and std::sort.
struct OrdinalLess {
  bool operator()(TextView a, TextView b) const { return CompareOrdinal(a, b) < 0; }
};
bool EqualIgnoreCase(TextView a, TextView b);

// Position of text in a table of strings ended by a null entry, or -1.
int IndexInTable(TextView text, const wchar_t* const* table);

// Position of the first match at or after from, or npos.
size_t FindIgnoreCase(TextView text, TextView pattern, size_t from = 0);
// Position of the last match that starts at or before from, or npos.
size_t FindLastIgnoreCase(TextView text, TextView pattern, size_t from = std::wstring_view::npos);

}  // namespace vel
