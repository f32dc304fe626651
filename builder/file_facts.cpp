#include "builder/file_facts.h"

namespace vel::builder {

uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
  constexpr int64_t kEarliest = -static_cast<int64_t>(kUnixEpochTicks / kTicksPerSecond);
  constexpr int64_t kLatest = static_cast<int64_t>((UINT64_MAX - kUnixEpochTicks) / kTicksPerSecond) - 1;
  if (seconds < kEarliest) return 0;
  if (seconds > kLatest) return UINT64_MAX;
  const int64_t ticks = static_cast<int64_t>(kUnixEpochTicks) + seconds * static_cast<int64_t>(kTicksPerSecond);
  // The file time keeps 100 ns: the rest of a finer time is cut off, not rounded.
  return static_cast<uint64_t>(ticks) + nanoseconds / 100;
}

}  // namespace vel::builder
