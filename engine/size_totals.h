#pragma once
// The disk-space totals of the component planning and the free space of the
// installation folder's volume. PlanComponents writes the first three; the
// target-folder watch writes FreeSpace whenever the installation folder is set.
#include <cstdint>

namespace vel {

struct SizeTotals {
  uint64_t Size1Total = 0;    // sum of every component's Size1
  uint64_t InstallTotal = 0;  // bytes to install (ExtraSize included)
  uint64_t RemoveTotal = 0;   // bytes to remove
  uint64_t FreeSpace = 0;     // free bytes on the installation folder's volume
};

// The totals the engine reads and writes: the setup core's when it bound them
// (ProductHost::totals), else the engine's own.
SizeTotals& CurrentSizeTotals();

}  // namespace vel
