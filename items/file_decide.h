#pragma once
// The decision taken for every file before it is installed: skip it, keep
// the file that is already there (counted as installed), replace it, or
// install it new. The RequestedAction of the file is its InstallAction code:
//   code   target absent   target present
//   1      install         keep
//   2      skip            replace when the new file is newer, else keep
//   3      install         keep when the existing file was changed after it
//                          was created, else as 2
//   4      install         as 2
//   5      install         replace
//   6, 7   install         skip
// A replacement becomes "keep" when Windows File Protection guards the file.
#include <cstdint>

#include "containers/object_store.h"

namespace vel {

enum FileDecision : int {
  kFileDecisionSkip = 0,
  kFileDecisionKeep = 1,
  kFileDecisionReplace = 2,
  kFileDecisionInstallNew = 3,
};

// Decides for the file at its TargetPath, with the trace of every step
// (0x72014 nothing requested; 0x72053 / 0x72054 the assembly store missing;
// 0x7200D / 0x7200E the new and the existing file; 0x72010, 0x72013, 0x72012,
// 0x72016, 0x72011, 0x7A008, 0x7200F, 0x72026 the reasons).
// targetAbsent: a probe made a moment ago on another thread (nothing placed
// since could have changed its answer) found no target; it is not asked again.
int DecideFileInstall(SetupDatabase& db, Record& file, bool targetAbsent = false);

}  // namespace vel
