#pragma once
// Parts of a text: file name and extension, tokens, fields, list items. The
// views returned point into the text they came from; an absent part is an
// empty view (at the end of the text where a position matters).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/text_view.h"

namespace vel {

// After the last backslash or "/".
std::wstring_view FileNamePart(TextView path);
// From the last "." of the file name part; empty at the end of path when there
// is none. A dot in the very first position of path does not start an extension.
std::wstring_view FileExtension(TextView path);

// The n-th white-space-separated token, counting from 1 at the start or from -1
// at the end. A token that starts with a double quote, an apostrophe or a
// backtick runs to the matching quote, and the quotes are not part of it.
// n = 0 or a missing token gives an empty view.
std::wstring_view NthToken(TextView text, int n);
// The n-th field between separators, counting from 1 or from -1 at the end.
std::wstring_view NthField(TextView text, wchar_t separator, int n);

// Finds item in list: its position, or npos.
using ListItemFinder = std::function<size_t(std::wstring_view list, std::wstring_view item)>;
// Removes the first occurrence of item that the finder locates and that is
// delimited by separators or the ends of list, together with one adjacent
// separator (the following one, or the preceding one for the last item).
// Returns true when something was removed.
bool RemoveListItem(std::wstring& list, wchar_t separator, std::wstring_view item, const ListItemFinder& find);

}  // namespace vel
