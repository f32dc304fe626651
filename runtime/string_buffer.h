#pragma once
// Bounded writes into caller buffers. A destination is (first, last): last is
// the address of the cell reserved for the terminator, so a buffer of N cells
// is (buffer, buffer + N - 1). Every function writes at most last - first
// characters, always writes a terminator (at last at the latest) and returns
// its address, so that writes chain. Truncation is silent. When first is null
// or first > last nothing is written and first is returned.
#include <cstddef>

#include "runtime/text_view.h"

namespace vel {

// The final cell of an array, for passing it as (buffer, BufferLast(buffer)).
template <size_t N>
constexpr wchar_t* BufferLast(wchar_t (&buffer)[N]) {
  return buffer + N - 1;
}

wchar_t* CopyText(wchar_t* first, wchar_t* last, TextView source);
// Copies starting at the terminator of the string already in the buffer.
wchar_t* AppendText(wchar_t* first, wchar_t* last, TextView source);
wchar_t* CopyTwoTexts(wchar_t* first, wchar_t* last, TextView a, TextView b);
// Appends, putting separator first when the buffer's string is not empty and
// there is room for it.
wchar_t* AppendWithSeparator(wchar_t* first, wchar_t* last, wchar_t separator, TextView source);
// Copies at most count units of source, which need not be terminated within them.
wchar_t* CopyAtMost(wchar_t* first, wchar_t* last, const wchar_t* source, size_t count);

}  // namespace vel
