#pragma once
// Commands that Windows runs at the next start or log-on: values under the
// "Run", "RunOnce", "RunServices" and "RunServicesOnce" keys.
#include <windows.h>

#include <cstdint>
#include <string>

#include "runtime/text_view.h"

namespace vel {

struct SetupDatabase;

// AddRunEntry flags.
enum RunEntryFlags : uint32_t {
  kRunEntryKeyMask = 0x30000,         // bits 16-17: 0 Run, 1 RunOnce, 2 RunServices, 3 RunServicesOnce
  kRunEntryKeyShift = 16,
  kRunEntryNoSafeMode = 1u << 20,     // "*" prefix: run even in safe mode
  kRunEntryAfterSuccess = 1u << 21,   // "!" prefix: delete the entry only after the command ran
  kRunEntryNameProduct = 1u << 22,    // value name: symbol 403 ProductCode
  kRunEntryNameSession = 1u << 23,    // value name: symbol 414 SessionID
  kRunEntryCurrentUser = 1u << 24,
  kRunEntryLocalMachine = 1u << 25,
};

// PerUserMask bit 5: run entries go to the current user's keys.
inline constexpr uint32_t kPerUserRunEntries = 1u << 5;

// Writes "\"command\" arguments" (both expanded, the command cleaned as a
// path) as a REG_SZ value under the root and key that flags choose (see
// RunEntryFlags; without a root flag PerUserMask bit 5 decides). The value
// is named "VLS" and 16 hexadecimal digits of a fresh random number unless a
// name flag is given. root and valueName (may be null) receive what was used.
// Returns the Windows error code.
// The key below the root that flags (bits 16-17) choose:
// "Software\Microsoft\Windows\CurrentVersion\Run" and its siblings.
std::wstring RunEntryKeyName(uint32_t flags);

DWORD AddRunEntry(SetupDatabase& db, TextView command, TextView arguments, uint32_t flags, HKEY* root,
                  std::wstring* valueName);

}  // namespace vel
