/*
 * Derives the processor count from the affinity mask of the process and reads the forced thread
 * count from the environment.
 */
#include <windows.h>

#include <bit>
#include <cwchar>

#include "runtime/ordered_work.h"

namespace vel {

uint32_t ProcessorCount() {
  DWORD_PTR process = 0, system = 0;
  // Each set bit is one processor: mask 0xB gives 3.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process)
    return static_cast<uint32_t>(std::popcount(static_cast<uint64_t>(process)));
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
}

bool ForcedThreads(uint32_t& threads) {
  wchar_t text[16];
  DWORD length = GetEnvironmentVariableW(L"VEL_THREADS", text, 16);
  // For a longer value the call returns the size needed, and text is not usable.
  if (length == 0 || length >= 16) return false;
  unsigned long value = wcstoul(text, nullptr, 10);
  if (value == 0 || value > 256) return false;
  threads = static_cast<uint32_t>(value);
  return true;
}

}  // namespace vel
