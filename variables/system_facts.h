#pragma once
// The system facts that the numbered system values read: gathered once, at
// start-up, by the setup core (SetSystemFacts with its SetupState values) or,
// when it has not done so, by GatherSystemFacts at the first use.
#include <windows.h>

#include <cstdint>
#include <string>

namespace vel {

struct SystemFacts {
  OSVERSIONINFOEXW os{};        // the corrected version block of the runtime context
  uint32_t editionCode = 0;     // OsEditionCode (system value 8)
  MEMORYSTATUSEX memory{};      // GlobalMemoryStatusEx
  uint32_t colorBits = 0;       // bits per pixel times planes of the screen
  uint32_t screenWidth = 0;
  uint32_t screenHeight = 0;
  uint32_t dpiX = 0;            // logical pixels per inch
  uint32_t dpiY = 0;
  std::wstring userSid;         // the token user's SID as text
  std::wstring userDomain;      // from LookupAccountNameW
};

// Queries everything from the running system.
SystemFacts GatherSystemFacts();
// Replaces the facts (the setup core, once its SetupState is filled).
void SetSystemFacts(const SystemFacts& facts);
// The facts; gathered at the first call when nobody set them.
const SystemFacts& CurrentSystemFacts();

}  // namespace vel
