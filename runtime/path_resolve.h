#pragma once
// Paths measured against the file system and against each other: full paths,
// sameness and relative paths.
#include <cstddef>
#include <string>

#include "runtime/path_parts.h"
#include "runtime/text_view.h"

namespace vel {

// GetFullPathNameW. When that fails, or the full path needs more than the given
// number of cells (terminator included), the path comes back unchanged (cut to
// cells - 1 characters).
std::wstring FullPath(TextView path, size_t cells = kUnboundedCells);

// Equal by CompareStringW (system default locale, NORM_IGNORECASE), or equal
// the same way as short names (GetShortPathNameW) when both have one.
bool SamePath(TextView a, TextView b);

// The target as seen from the base folder: empty for an empty target; the
// target unchanged when the roots differ (A to Z compared ignoring case);
// otherwise one ".." per base component after the common leading components,
// then the rest of the target, joined with backslashes.
std::wstring RelativePath(TextView base, TextView target);

}  // namespace vel
