/* The extension library of the tests, written in C against the public
 * header alone. It appends a line for every event it receives to the file
 * named by VEL_EXT_RECORD ("event N param P mode M user U") and answers as
 * VEL_EXT_ACTIONS says: a list of "EVENT:VERB[=ARGUMENT]" separated by ";",
 * read again at every event, with the verbs
 *   answer=N    store N as the answer (default: 3100 to event 0, else 0)
 *   false=N     store N but return FALSE
 *   crash       write through a null pointer
 *   set=NAME=V  set the variable NAME through the function table
 *   trace=TEXT  write TEXT to the setup's log through the table
 *   user=N      leave N as the user value (default: the one received + 1)
 *   probe       record what the function table answers
 * Built with VEX_NO_HANDLER it exports no VexHandlerW. With VEL_EXT_DLLMAIN
 * set to "fail" it refuses to load. The a208 exports: RecordArgsW (records
 * its arguments, sets ExtArgCount, returns 0), ReturnW (returns its first
 * argument as a number) and CrashW. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "external/extension_abi.h"

#define EXPORT __declspec(dllexport)

/* Where a crash writes. */
static volatile int* volatile nowhere = NULL;

static void Append(const wchar_t* text) {
  wchar_t path[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"VEL_EXT_RECORD", path, MAX_PATH);
  if (!length || length >= MAX_PATH) return;
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  char bytes[4096];
  int count = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes - 2, NULL, NULL);
  if (count > 0) {
    bytes[count - 1] = '\n';
    DWORD written = 0;
    WriteFile(file, bytes, (DWORD)count, &written, NULL);
  }
  CloseHandle(file);
}

/* Appends the decimal form of value to text. */
static void AddNumber(wchar_t* text, size_t cells, int64_t value) {
  wchar_t digits[32];
  size_t n = 0;
  uint64_t magnitude = value < 0 ? (uint64_t)0 - (uint64_t)value : (uint64_t)value;
  do {
    digits[n++] = (wchar_t)(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  size_t at = wcslen(text);
  if (value < 0 && at + 1 < cells) text[at++] = L'-';
  while (n && at + 1 < cells) text[at++] = digits[--n];
  text[at] = 0;
}

static void AddText(wchar_t* text, size_t cells, const wchar_t* more) {
  size_t at = wcslen(text);
  while (*more && at + 1 < cells) text[at++] = *more++;
  text[at] = 0;
}

static void Probe(VexContext* context) {
  const VexInterface* f = context->functions;
  wchar_t line[2048] = L"probe version ";
  wchar_t buffer[512];
  AddNumber(line, 2048, f->InterfaceVersion(context));
  AddText(line, 2048, L" nothing ");
  AddNumber(line, 2048, f->Nothing(context));
  AddText(line, 2048, L" quiet ");
  AddNumber(line, 2048, f->QuietLevel(context));
  AddText(line, 2048, L" status ");
  AddNumber(line, 2048, f->InstallStatus(context));
  AddText(line, 2048, L" reboot ");
  AddNumber(line, 2048, f->RebootState(context));
  AddText(line, 2048, L" expand [");
  f->ExpandText(context, L"<ProductName>", buffer, 512);
  AddText(line, 2048, buffer);
  AddText(line, 2048, L"] symbol [");
  f->ExpandSymbol(context, L"ProductName", buffer, 512);
  AddText(line, 2048, buffer);
  AddText(line, 2048, L"] own [");
  f->LibraryVersionString(context, L"ProductName", buffer, 512);
  AddText(line, 2048, buffer);
  AddText(line, 2048, L"] short ");
  AddNumber(line, 2048, f->ExpandText(context, L"<ProductName>", buffer, 4));
  AddText(line, 2048, L" [");
  AddText(line, 2048, buffer);
  AddText(line, 2048, L"] unknown ");
  AddNumber(line, 2048, f->SetSymbol(context, L"NoSuchVariableAnywhere", L"x"));
  AddText(line, 2048, L" filestate ");
  AddNumber(line, 2048, f->FileInstallState(context, L"C:\\no\\such\\file.txt"));
  Append(line);
}

/* Does what the actions ask for this event; returns FALSE for "false". */
static BOOL Act(VexEvent* block, VexContext* context, int64_t* userValue) {
  wchar_t actions[4096];
  DWORD length = GetEnvironmentVariableW(L"VEL_EXT_ACTIONS", actions, 4096);
  if (!length || length >= 4096) return TRUE;
  BOOL truth = TRUE;
  wchar_t* next = actions;
  while (next) {
    wchar_t* item = next;
    next = wcschr(item, L';');
    if (next) *next++ = 0;
    wchar_t* colon = wcschr(item, L':');
    if (!colon || _wtoi(item) != block->event) continue;
    wchar_t* verb = colon + 1;
    wchar_t* argument = wcschr(verb, L'=');
    if (argument) *argument++ = 0;
    if (!wcscmp(verb, L"answer") && argument) block->result = _wtoi64(argument);
    if (!wcscmp(verb, L"false") && argument) {
      block->result = _wtoi64(argument);
      truth = FALSE;
    }
    if (!wcscmp(verb, L"crash")) *nowhere = 1;
    if (!wcscmp(verb, L"user") && argument) *userValue = _wtoi64(argument);
    if (!wcscmp(verb, L"trace") && argument) context->functions->Trace(context, L"library says %s", argument);
    if (!wcscmp(verb, L"probe")) Probe(context);
    if (!wcscmp(verb, L"set") && argument) {
      wchar_t* value = wcschr(argument, L'=');
      if (value) *value++ = 0;
      context->functions->SetSymbol(context, argument, value ? value : L"");
    }
  }
  return truth;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  wchar_t mode[16];
  if (reason == DLL_PROCESS_ATTACH && GetEnvironmentVariableW(L"VEL_EXT_DLLMAIN", mode, 16) && !wcscmp(mode, L"fail"))
    return FALSE;
  return TRUE;
}

#ifndef VEX_NO_HANDLER
EXPORT BOOL VEX_CALL VexHandlerW(VexEvent* block, VexContext* context, intptr_t argument, void* engineState) {
  (void)engineState;
  wchar_t line[256] = L"event ";
  AddNumber(line, 256, block->event);
  AddText(line, 256, L" param ");
  AddNumber(line, 256, block->parameter);
  AddText(line, 256, L" mode ");
  AddNumber(line, 256, block->runMode);
  AddText(line, 256, L" user ");
  AddNumber(line, 256, block->userValue);
  AddText(line, 256, L" argument ");
  AddNumber(line, 256, argument);
  Append(line);
  if (block->event == VEX_EVENT_VERSION) block->result = 3100;
  int64_t userValue = block->userValue + 1;
  BOOL truth = Act(block, context, &userValue);
  block->userValue = userValue;
  return truth;
}
#endif

EXPORT uint32_t VEX_CALL RecordArgsW(VexContext* context, uint32_t argc, wchar_t** argv) {
  wchar_t line[2048] = L"call RecordArgs ";
  AddNumber(line, 2048, argc);
  AddText(line, 2048, argv ? L" list" : L" null");
  for (uint32_t i = 0; i < argc; ++i) {
    AddText(line, 2048, L" [");
    AddText(line, 2048, argv[i]);
    AddText(line, 2048, L"]");
  }
  if (argv && argv[argc]) AddText(line, 2048, L" unterminated");
  Append(line);
  wchar_t count[16] = L"";
  AddNumber(count, 16, argc);
  context->functions->SetSymbol(context, L"ExtArgCount", count);
  return 0;
}

EXPORT uint32_t VEX_CALL ReturnW(VexContext* context, uint32_t argc, wchar_t** argv) {
  (void)context;
  return argc ? (uint32_t)wcstoul(argv[0], NULL, 0) : 0;
}

EXPORT uint32_t VEX_CALL CrashW(VexContext* context, uint32_t argc, wchar_t** argv) {
  (void)context;
  (void)argv;
  *nowhere = (int)argc;
  return 0;
}
