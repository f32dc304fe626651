#pragma once
// The package's extension library "_Setupx.dll": loading it for the run,
// delivering the events of the run to its entry point VexHandlerW, and
// unloading it. The library, its entry point, the enabled flag, the user
// value kept between events, its version resource and the context block
// live here for the whole run (the setup core cannot be seen from below).
//
// Not loaded -> loaded and enabled (events 0 and 1 answered well) ->
// disabled (a negative answer: only event 2 is delivered) -> unloaded
// (event 2 sent, library freed). The context block stays at one address
// from the load to ReleaseExtension, so a library may keep its pointer.
#include <windows.h>

#include <cstdint>
#include <string>

#include "external/extension_abi.h"

namespace vel {

struct SetupDatabase;
struct VersionInfo;

// Loads the library at path (already located or extracted by the setup core)
// for the run of db: the zeroed context block (14 when it cannot be made),
// LoadLibraryExW with the run's loader flags (0x7C012 "%s|%lu" and the error
// when it fails, or when VexHandlerW is missing: then unloaded), event 0 (an
// answer below 3000: 0x7C013 "%s|%Id", unloaded, 1114), event 1 (negative:
// 0x7C014 "%s|%Id", unloaded, 1114), the library's version resource, trace
// 0x7201C with the path. Returns 0 when loaded.
DWORD LoadExtension(SetupDatabase& db, const std::wstring& path);

// When loaded: event 2, trace 0x7201D, the library freed, the entry point
// and the enabled flag cleared. Returns 1.
int UnloadExtension();
// At shut-down: unloads, then frees the context block.
void ReleaseExtension();

// Delivers event to VexHandlerW inside an exception guard and returns the
// answer: 0 without a library, while disabled (but for event 2) and when the
// handler returns false; -4 when it raised an exception. A negative answer
// traces 0x7C015 "%d|%Id", reports an external-action failure (class 0x100,
// with its message) when it is -3, and disables every event but 2.
int64_t CallExtension(int32_t event, uint32_t parameter = 0, intptr_t argument = 0);

// A library is loaded (enabled or not).
bool ExtensionLoaded();
// The loaded library's module, or null.
HMODULE ExtensionModule();
// The context block handed to the library (null before the first load).
VexContext* ExtensionContextBlock();
// The database of the run the library was loaded for (null before).
SetupDatabase* ExtensionDatabase();
// The library's version resource; null when it has none.
const VersionInfo* ExtensionVersion();

// The engine's function table that every context block points at.
const VexInterface& ExtensionInterfaceTable();

// Takes every exception raised inside the library's code.
bool TakeExtensionFault(const EXCEPTION_RECORD& record);

}  // namespace vel
