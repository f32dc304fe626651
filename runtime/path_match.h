#pragma once
// Matching names against wildcard patterns, one path component at a time.
#include "runtime/text_view.h"

namespace vel {

// Both are lowered with CharLowerBuffW and compared character by character. A
// separator in the pattern matches any separator; "?" matches one character
// that is not a separator (at a separator it matches nothing, at the end of
// the name only as the pattern's last character); "*" matches any run within
// one component. The name must be used up when the pattern ends. With
// cutStarDotStar a pattern whose extension is ".*" after a "*" ("*.*",
// "a*.*") loses that ".*", so that it also matches names without an extension.
bool MatchPath(TextView name, TextView pattern, bool cutStarDotStar = false);

}  // namespace vel
