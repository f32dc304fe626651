#pragma once
// Taking paths apart and putting them together. A separator is a backslash or
// "/"; separators that these functions add are backslashes. The file name part
// and the extension are FileNamePart and FileExtension (string_parts.h).
#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/text_view.h"

namespace vel {

inline constexpr wchar_t kPathSeparator = L'\\';
inline constexpr size_t kUnboundedCells = static_cast<size_t>(-1);

// Index just after the root: after "X:" for a drive path; after the share name
// for a UNC path ("\\server\share"); 0 otherwise (also for "\dir").
size_t PathRootEnd(TextView path);
// The root part alone ("C:", "\\server\share" or empty).
std::wstring_view PathRoot(TextView path);
// Leaves the root in path and returns what followed it, without the separators
// that led it ("C:\a\b" keeps "C:" and returns "a\b").
std::wstring CutAfterRoot(std::wstring& path);
// The path starts with a separator or has ":" as its second character.
bool PathHasRoot(TextView path);
// Index of the first separator at or after from, or path.size().
size_t NextSeparator(TextView path, size_t from = 0);

// Cuts path at its last separator; the part after it goes to *lastPart first.
// Without a separator the whole path is the last part and path becomes empty.
// Returns whether a separator was found.
bool CutToParent(std::wstring& path, std::wstring* lastPart = nullptr);

void RemoveTrailingSeparators(std::wstring& path);
// Appends a backslash when the path is not empty, does not end with a separator
// and two of its cells (the backslash and the terminator) are left in a buffer
// of the given number of cells. Returns whether one was appended.
bool AddTrailingSeparator(std::wstring& path, size_t cells = kUnboundedCells);

// Appends a backslash (only when path is not empty, does not end with a
// separator and part is not empty), part without its leading separators, and
// suffix.
void AppendPathPart(std::wstring& path, std::wstring_view part, std::wstring_view suffix = {});
std::wstring JoinPath(std::wstring_view path, std::wstring_view part, std::wstring_view suffix = {});

// The path without its extension, followed by extension (given with its dot).
std::wstring ReplaceExtension(TextView path, std::wstring_view extension);

}  // namespace vel
