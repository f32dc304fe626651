/*
 * The binary interface between the setup and a package's extension library
 * "_Setupx.dll". A vendor's library includes this header (C or C++, any
 * Windows x64 compiler) and exports VexHandlerW; the setup includes it to
 * call the library. Every layout below is fixed: sizes and offsets are
 * checked at compile time in C++ and must not change.
 *
 * Calling convention: the one Windows x64 convention (VEX_CALL; __cdecl is
 * the same thing there). Texts are NUL-terminated UTF-16. Buffer sizes are
 * counts of UTF-16 cells, terminator included. docs/extension-library.md
 * describes the events, the answers and the functions of the table.
 */
#ifndef VEL_EXTENSION_ABI_H
#define VEL_EXTENSION_ABI_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEX_CALL __cdecl

/* The interface version the setup reports (slot 0), and the least version a
 * library must answer to event 0. */
#define VEX_INTERFACE_VERSION 9110
#define VEX_MINIMUM_LIBRARY_VERSION 3000

/* The answer to the veto events (3, 11, 28) that refuses the step. */
#define VEX_REFUSE 2

/* Event numbers (VexEvent.event). */
enum VexEventNumber {
  VEX_EVENT_VERSION = 0,           /* while loading: answer the library's version (3000 or more) */
  VEX_EVENT_INITIALISE = 1,        /* while loading: answer 0 or more */
  VEX_EVENT_UNLOAD = 2,            /* while unloading */
  VEX_EVENT_REQUIREMENTS_MET = 3,  /* the target requirements are met: VEX_REFUSE refuses the installation */
  VEX_EVENT_PROCESS_START = 7,     /* the installation process starts */
  VEX_EVENT_PROCESS_DONE = 8,      /* the installation process completed */
  VEX_EVENT_RUN_FAILED = 9,        /* the run failed or was cancelled */
  VEX_EVENT_SELECTIONS = 10,       /* the component selection is being set up */
  VEX_EVENT_FOLDERS_CHECKED = 11,  /* the folder checks passed: VEX_REFUSE refuses */
  VEX_EVENT_INSTALL_FILES_BEGIN = 12,
  VEX_EVENT_INSTALL_FILES_END = 13,
  VEX_EVENT_REGISTER_FILES_BEGIN = 14,
  VEX_EVENT_REGISTER_FILES_END = 15,
  VEX_EVENT_CREATE_SHORTCUTS_BEGIN = 16,
  VEX_EVENT_CREATE_SHORTCUTS_END = 17,
  VEX_EVENT_WRITE_REGISTRY_BEGIN = 18,
  VEX_EVENT_WRITE_REGISTRY_END = 19,
  VEX_EVENT_REMOVE_FILES_BEGIN = 20,
  VEX_EVENT_REMOVE_FILES_END = 21,
  VEX_EVENT_UNREGISTER_FILES_BEGIN = 22,
  VEX_EVENT_UNREGISTER_FILES_END = 23,
  VEX_EVENT_REMOVE_SHORTCUTS_BEGIN = 24,
  VEX_EVENT_REMOVE_SHORTCUTS_END = 25,
  VEX_EVENT_REMOVE_REGISTRY_BEGIN = 26,
  VEX_EVENT_REMOVE_REGISTRY_END = 27,
  VEX_EVENT_PRODUCT_REMOVAL = 28   /* the product is about to be removed: VEX_REFUSE refuses */
};

/* The event block handed to VexHandlerW: 28 bytes, packed to 4. */
#pragma pack(push, 4)
typedef struct VexEvent {
  int32_t event;      /* offset 0: the event number */
  uint32_t parameter; /* offset 4: always 0 from the setup */
  uint32_t runMode;   /* offset 8: 1 install, 2 remove, 3 register, 4 repair, 5 resume */
  int64_t result;     /* offset 12: 0 on entry; the library's answer (negative: an error) */
  int64_t userValue;  /* offset 20: what the library left here at its previous event (0 at first) */
} VexEvent;
#pragma pack(pop)

typedef struct VexInterface VexInterface;

/* The context block: 400 bytes, owned by the setup for the whole run, at the
 * same address at every call. */
typedef struct VexContext {
  const VexInterface* functions; /* offset 0: the setup's function table */
  wchar_t customerValue1[64];    /* offset 8 */
  wchar_t customerValue2[64];    /* offset 136 */
  wchar_t customerValue3[64];    /* offset 264 */
  uint64_t reserved;             /* offset 392: zero */
} VexContext;

/* The setup's functions, slot by slot (each 8 bytes, 21 slots). Callable
 * only while the setup is calling the library. */
struct VexInterface {
  /* 0 */ uint32_t(VEX_CALL* InterfaceVersion)(VexContext* context); /* 9110 */
  /* 1 */ HWND(VEX_CALL* OwnerWindow)(VexContext* context);          /* owner of the library's windows */
  /* 2 */ uint32_t(VEX_CALL* Nothing)(VexContext* context);          /* 1 */
  /* 3 */ uint32_t(VEX_CALL* Elevation)(VexContext* context);        /* 1 with full administrator rights */
  /* 4 */ uint32_t(VEX_CALL* QuietLevel)(VexContext* context);
  /* 5: expands the "<NAME>" references of text; 1 when the result is not empty */
  uint32_t(VEX_CALL* ExpandText)(VexContext* context, const wchar_t* text, wchar_t* buffer, uint32_t size);
  /* 6: a string of the library's own version resource ("ProductName"); 1 when found and not empty */
  uint32_t(VEX_CALL* LibraryVersionString)(VexContext* context, const wchar_t* name, wchar_t* buffer, uint32_t size);
  /* 7: sets the setup variable; 1 when it exists */
  uint32_t(VEX_CALL* SetSymbol)(VexContext* context, const wchar_t* name, const wchar_t* value);
  /* 8 */ LANGID(VEX_CALL* UiLanguage)(VexContext* context);
  /* 9 */ LANGID(VEX_CALL* UserLanguage)(VexContext* context);
  /* 10 */ int32_t(VEX_CALL* InstallStatus)(VexContext* context);
  /* 11: reports an installation failure with its message; 1 when the run must stop */
  int32_t(VEX_CALL* ReportFailure)(VexContext* context);
  /* 12: writes a trace line (printf-style, %s a UTF-16 text; at most 1030 characters) */
  void(VEX_CALL* Trace)(VexContext* context, const wchar_t* format, ...);
  /* 13 */ uint32_t(VEX_CALL* SetRebootNeeded)(VexContext* context, uint32_t value); /* returns value */
  /* 14 */ void(VEX_CALL* SetRegisterAfterRestart)(VexContext* context, uint32_t value);
  /* 15: 1 when the file at that path (variables expanded) is deleted by this run */
  uint32_t(VEX_CALL* FileRemovedByRun)(VexContext* context, const wchar_t* path);
  /* 16: the install state of the file at that path, 0 when the package has none */
  int32_t(VEX_CALL* FileInstallState)(VexContext* context, const wchar_t* path);
  /* 17 */ int32_t(VEX_CALL* ReportFailureAgain)(VexContext* context); /* the same as slot 11 */
  /* 18: sets the component selection up again (defaults, remembered, command line) */
  int32_t(VEX_CALL* ResetSelections)(VexContext* context);
  /* 19: bit 0 a restart is needed, bit 1 the registration waits for the restart */
  uint32_t(VEX_CALL* RebootState)(VexContext* context);
  /* 20: expands the named variable; 1 when not empty */
  uint32_t(VEX_CALL* ExpandSymbol)(VexContext* context, const wchar_t* name, wchar_t* buffer, uint32_t size);
};

/* The library's one entry point, exported as "VexHandlerW". argument is 0
 * for every event; engineState is the setup's own and only to be passed
 * back unchanged. Returning FALSE makes the answer 0. */
typedef BOOL(VEX_CALL* VexHandlerFn)(VexEvent* event, VexContext* context, intptr_t argument, void* engineState);

/* A function that action a208 calls by the name NAME is exported as "NAMEW":
 * argv holds argc UTF-16 strings and a null entry (argv is null when argc is
 * 0); both belong to the setup. Returns a Windows error code (0 = success). */
typedef uint32_t(VEX_CALL* VexActionFn)(VexContext* context, uint32_t argc, wchar_t** argv);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(VexEvent) == 28, "event block size");
static_assert(offsetof(VexEvent, parameter) == 4 && offsetof(VexEvent, runMode) == 8, "event block offsets");
static_assert(offsetof(VexEvent, result) == 12 && offsetof(VexEvent, userValue) == 20, "event block offsets");
static_assert(sizeof(VexContext) == 400, "context block size");
static_assert(offsetof(VexContext, customerValue1) == 8 && offsetof(VexContext, customerValue2) == 136, "context");
static_assert(offsetof(VexContext, customerValue3) == 264 && offsetof(VexContext, reserved) == 392, "context");
static_assert(sizeof(VexInterface) == 21 * sizeof(void*), "interface table");
static_assert(offsetof(VexInterface, ExpandSymbol) == 20 * sizeof(void*), "interface table");
#endif

#endif /* VEL_EXTENSION_ABI_H */
