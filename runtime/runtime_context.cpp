/*
 * Builds and tears down the process-wide state that other runtime services read: the context, the
 * main thread's context, the locks and a few values derived from the executable and its console.
 * Calls are counted: the first RuntimeInit builds everything, later ones add a reference, and the
 * RuntimeShutdown that drops the last reference releases it. Locks and the thread slot are created
 * before the context and released after it.
 */
#include "runtime/runtime_context.h"

#include "runtime/code_page.h"
#include "runtime/error.h"
#include "runtime/random.h"
#include "runtime/string_parts.h"
#include "runtime/trace_log.h"

namespace vel {
namespace {

constexpr unsigned kLockCount = 5;

LONG g_refCount = 0;
RuntimeContext* g_context = nullptr;
CRITICAL_SECTION g_locks[kLockCount];
bool g_locksReady = false;
DWORD g_tlsSlot = TLS_OUT_OF_INDEXES;
// Owned here and deleted by ReleaseBase; the TLS slot merely points to it.
ThreadContext* g_mainThread = nullptr;
std::wstring* g_baseName = nullptr;
std::string* g_baseNameAnsi = nullptr;
UINT g_logCodePage = CP_ACP;
UINT g_consoleCodePage = CP_ACP;
ImageKind g_imageKind = ImageKind::Unknown;
bool g_ansiMultiByte = false;

// The name getters return references, so they need an object that exists even when no name is set.
const std::wstring kEmptyWide;
const std::string kEmptyNarrow;

// Checks the DOS and PE signatures and the PE32+ magic of the loaded image.
const IMAGE_NT_HEADERS* CheckImage(HMODULE module) {
  // A module handle is the address at which the image is loaded, so the headers can be read in
  // place.
  auto base = reinterpret_cast<const BYTE*>(module);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return nullptr;
  if (nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return nullptr;
  return nt;
}

// The window station is interactive when its UOI_FLAGS carry WSF_VISIBLE; a
// user32 without the two functions counts as interactive.
uint32_t QueryInteractiveStation() {
  // This does not load user32; a process that has not loaded it counts as interactive.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) return 1;
  using GetStationFn = HWINSTA(WINAPI*)();
  using GetInfoFn = BOOL(WINAPI*)(HANDLE, int, PVOID, DWORD, LPDWORD);
  auto getStation = reinterpret_cast<GetStationFn>(GetProcAddress(user32, "GetProcessWindowStation"));
  auto getInfo = reinterpret_cast<GetInfoFn>(GetProcAddress(user32, "GetUserObjectInformationW"));
  if (!getStation || !getInfo) return 1;
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  HWINSTA station = getStation();
  // A station that cannot be queried counts as not interactive, which makes RuntimeMessageBoxV use
  // a service notification.
  if (!station || !getInfo(station, UOI_FLAGS, &flags, sizeof(flags), &needed)) return 0;
  return (flags.dwFlags & WSF_VISIBLE) ? 1 : 0;
}

// The log uses UTF-8 where that code page is valid. The console keeps its own output code page
// while standard output is a character device, and switches to UTF-8 when output goes to a file or
// pipe.
void ChooseCodePages() {
  g_logCodePage = GetACP();
  g_consoleCodePage = GetConsoleOutputCP();
  if (IsValidCodePage(CP_UTF8)) {
    g_logCodePage = CP_UTF8;
    // The remote flag may be set on top of the type: 0x8003 becomes 3, a pipe.
    DWORD type = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) & ~static_cast<DWORD>(FILE_TYPE_REMOTE);
    if (type != FILE_TYPE_CHAR) g_consoleCodePage = CP_UTF8;
  }
}

// Releases what RuntimeInit created besides the context, in reverse order.
void ReleaseBase() {
  if (g_tlsSlot != TLS_OUT_OF_INDEXES) {
    TlsSetValue(g_tlsSlot, nullptr);
    TlsFree(g_tlsSlot);
    g_tlsSlot = TLS_OUT_OF_INDEXES;
  }
  delete g_mainThread;
  g_mainThread = nullptr;
  if (g_locksReady) {
    // Cleared before the sections are deleted, so that Lock and Unlock skip them from here on.
    g_locksReady = false;
    for (auto& cs : g_locks) DeleteCriticalSection(&cs);
  }
}

}  // namespace

int RuntimeInit() {
  if (InterlockedIncrement(&g_refCount) != 1) return 0;

  HMODULE module = GetModuleHandleW(nullptr);
  for (auto& cs : g_locks) InitializeCriticalSection(&cs);
  g_locksReady = true;

  g_tlsSlot = TlsAlloc();
  g_mainThread = new (std::nothrow) ThreadContext;
  // A missing slot or thread context does not fail the start; CurrentThreadContext then returns
  // null.
  if (g_mainThread && g_tlsSlot != TLS_OUT_OF_INDEXES) {
    // This is a pseudo handle: it means whichever thread uses it, and it needs no closing.
    g_mainThread->thread = GetCurrentThread();
    g_mainThread->threadId = GetCurrentThreadId();
    wcscpy_s(g_mainThread->name, L"Main");
    TlsSetValue(g_tlsSlot, g_mainThread);
  }

  auto* context = new (std::nothrow) RuntimeContext;
  if (context) {
    context->module = module;
    context->imageHeaders = CheckImage(module);
  }
  if (!context || !context->imageHeaders) {
    // Undone completely, so that a later call fails the same way instead of
    // reporting success without a context.
    delete context;
    ReleaseBase();
    InterlockedDecrement(&g_refCount);
    return -1;
  }
  g_context = context;

  GetStartupInfoW(&context->startupInfo);
  context->randomSeedFolded = RandomSeed(&context->randomSeed);

  wchar_t path[261] = {};
  // On failure n is 0, which leaves the path empty. The buffer has one cell more than the size
  // passed.
  DWORD n = GetModuleFileNameW(nullptr, path, 260);
  context->executablePath.assign(path, n);
  std::wstring_view name = FileNamePart(context->executablePath);
  // The view points into executablePath, so shortening it leaves the path whole: Setup.exe loses
  // its last four characters here and the rest is copied into g_baseName.
  name.remove_suffix(FileExtension(context->executablePath).size());
  g_baseName = new std::wstring(name);
  g_baseNameAnsi = new std::string(TextToCodePage(CP_ACP, g_baseName->c_str()));

  context->interactiveStation = QueryInteractiveStation();
  GetCPInfo(CP_ACP, &context->ansiCodePageInfo);
  g_ansiMultiByte = context->ansiCodePageInfo.MaxCharSize > 1;

  g_imageKind = context->imageHeaders->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI
                    ? ImageKind::Console
                    : ImageKind::Gui;
  ChooseCodePages();
  return 0;
}

void RuntimeShutdown() {
  // A call without a matching RuntimeInit does nothing.
  if (g_refCount <= 0 || InterlockedDecrement(&g_refCount) != 0) return;
  // The log is closed while the context, which holds its handle, and the locks still exist.
  LogClose();
  delete g_context;
  g_context = nullptr;
  delete g_baseName;
  g_baseName = nullptr;
  delete g_baseNameAnsi;
  g_baseNameAnsi = nullptr;
  ReleaseBase();
}

RuntimeContext* Runtime() { return g_context; }

ThreadContext* CurrentThreadContext() {
  if (g_tlsSlot == TLS_OUT_OF_INDEXES) return nullptr;
  // TlsGetValue clears the last-error value, which callers keep.
  LastErrorGuard keepError;
  return static_cast<ThreadContext*>(TlsGetValue(g_tlsSlot));
}

// Before RuntimeInit and after the last RuntimeShutdown this returns without locking. A thread
// that already holds the section may enter it again, but must leave it as many times.
void Lock(unsigned index) {
  if (index < kLockCount && g_locksReady) EnterCriticalSection(&g_locks[index]);
}

void Unlock(unsigned index) {
  if (index < kLockCount && g_locksReady) LeaveCriticalSection(&g_locks[index]);
}

// The reference is good until the last RuntimeShutdown deletes the string.
const std::wstring& ExecutableBaseName() { return g_baseName ? *g_baseName : kEmptyWide; }
const std::string& ExecutableBaseNameAnsi() { return g_baseNameAnsi ? *g_baseNameAnsi : kEmptyNarrow; }
UINT LogCodePage() { return g_logCodePage; }
UINT ConsoleCodePage() { return g_consoleCodePage; }
ImageKind CurrentImageKind() { return g_imageKind; }
bool AnsiCodePageIsMultiByte() { return g_ansiMultiByte; }

}  // namespace vel
