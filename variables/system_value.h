#pragma once
// The 36 numbered system values (index 0 to 35), computed on demand from the
// facts of system_facts.h and the running system; reachable in texts as
// "<$sysval(index, argument)>".
#include <windows.h>

#include <cstdint>

#include "runtime/text_view.h"

namespace vel {

struct SetupDatabase;

inline constexpr int kSystemValueCount = 36;

// Writes value index for the argument into (first, last) and returns the
// terminator. Every call traces 0x70020 (index, argument, result); an index
// outside 0..35 traces 0x7A03A (index, argument) and writes nothing. db
// supplies the package identifier of value 33 (zero without a database).
wchar_t* SystemValue(SetupDatabase* db, int index, TextView argument, wchar_t* first, wchar_t* last);

// System value 33: a new install identity, "{%08lX-%04X-%04X-%04X-%04X%04X%04X}".
// The first eight bytes are random (the third group reduced modulo 4096 and
// OR-ed with 0x4000); the last eight are the first eight XOR the two halves of
// the package identifier, so either half gives back the other.
GUID NewInstallIdentity(const GUID& packageId);

}  // namespace vel
