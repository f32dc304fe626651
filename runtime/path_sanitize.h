#pragma once
// Cleaning paths and names built from product data.
#include <cstddef>
#include <string>

#include "runtime/text_view.h"

namespace vel {

enum SanitizeFlags : unsigned {
  kSanitizeReplace = 1u << 0,    // replace invalid characters instead of stopping at the first
  kSanitizeWildcards = 1u << 1,  // "*" and "?" are invalid too
};
// What the setup uses for every file and folder name it builds.
inline constexpr unsigned kSanitizeName = kSanitizeReplace | kSanitizeWildcards;
inline constexpr wchar_t kSanitizeSubstitute = L'_';

// The path contains "*" or "?".
bool ContainsWildcard(TextView path);

// In place: "/" becomes a backslash; invalid characters (below 32, the double
// quote, "|", "<", ">", DEL, with kSanitizeWildcards "*" and "?", and ":"
// anywhere but as the second character) are replaced by substitute with
// kSanitizeReplace; a separator that follows a separator is dropped except at
// the very start (a UNC path keeps its two). Without kSanitizeReplace the work
// stops at the first invalid character: the rest of the path stays as it was
// and the character's index is returned. Otherwise returns npos.
size_t SanitizePath(std::wstring& path, unsigned flags, wchar_t substitute = kSanitizeSubstitute);

}  // namespace vel
