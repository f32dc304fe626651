#pragma once
// The process-wide runtime context, the per-thread context and the five
// process-wide locks. RuntimeInit must run before any other runtime service.
#include <windows.h>
#include <cstdint>
#include <string>

namespace vel {

struct RuntimeContext {
  STARTUPINFOW startupInfo{};
  CPINFO ansiCodePageInfo{};
  uint64_t randomSeed = 0;
  uint32_t randomSeedFolded = 0;   // per-process value that differs between runs
  uint32_t interactiveStation = 0; // 1 when the window station is visible
  HMODULE module = nullptr;
  const IMAGE_NT_HEADERS* imageHeaders = nullptr;
  std::wstring executablePath;
  OSVERSIONINFOEXW osVersion{};
  uint32_t loadLibraryFlags = LOAD_WITH_ALTERED_SEARCH_PATH;  // passed to every LoadLibraryExW
  uint32_t osVersionValid = 0;
  wchar_t logPath[264]{};
  HANDLE logHandle = INVALID_HANDLE_VALUE;
  uint32_t logOpenAttempted = 0;
};

struct ThreadContext {
  HANDLE thread = nullptr;
  DWORD threadId = 0;
  wchar_t name[32]{};
  uint64_t randomState = 0;  // 0: not yet seeded
  wchar_t errorText[1032]{};
};

// Image kind: 1 = console subsystem, 2 = anything else.
enum class ImageKind : int { Unknown = 0, Console = 1, Gui = 2 };

int RuntimeInit();       // 0 on success, -1 on failure (context or image check)
void RuntimeShutdown();

RuntimeContext* Runtime();            // null before RuntimeInit
ThreadContext* CurrentThreadContext();  // null when the thread has none

void Lock(unsigned index);    // index 0: trace log, 1: resource modules; 5 or more is ignored
void Unlock(unsigned index);

// RAII form of Lock/Unlock.
class ScopedLock {
 public:
  explicit ScopedLock(unsigned index) : index_(index) { Lock(index_); }
  ~ScopedLock() { Unlock(index_); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  unsigned index_;
};

// Process-wide values kept beside the context.
const std::wstring& ExecutableBaseName();  // "Setup" for Setup.exe; empty before init
const std::string& ExecutableBaseNameAnsi();
UINT LogCodePage();
UINT ConsoleCodePage();
ImageKind CurrentImageKind();
bool AnsiCodePageIsMultiByte();

}  // namespace vel
