// The .NET part of LoadAssemblyCaches: the newest installed runtime through
// the runtime host (CLRCreateInstance), or the runtime the legacy shim binds
// when there is no host, then that runtime's fusion.dll.
#include <iterator>

#include "items/assembly_cache.h"
#include "items/clr_host.h"
#include "runtime/com_ref.h"
#include "runtime/system_library.h"
#include "runtime/trace_log.h"
#include "runtime/version_text.h"

namespace vel {
namespace {

// No runtime installed (ERROR_NOT_FOUND as an HRESULT).
constexpr HRESULT kNoRuntime = static_cast<HRESULT>(0x80070490);
constexpr wchar_t kFusion[] = L"fusion.dll";

// Each export is looked up separately, so a shim without one function still yields the others. The
// two loaders below test the pointers they need before any call.
ShimFunctions ResolveShim(HMODULE shim) {
  ShimFunctions f;
  f.clrCreateInstance = ResolveExportAs<ClrCreateInstanceFn>(shim, "CLRCreateInstance");
  f.corBindToRuntimeEx = ResolveExportAs<CorBindToRuntimeExFn>(shim, "CorBindToRuntimeEx");
  f.getCorSystemDirectory = ResolveExportAs<GetCorSystemDirectoryFn>(shim, "GetCORSystemDirectory");
  f.getCorVersion = ResolveExportAs<GetCorVersionFn>(shim, "GetCORVersion");
  f.loadLibraryShim = ResolveExportAs<LoadLibraryShimFn>(shim, "LoadLibraryShim");
  return f;
}

// Skips the first character, so the text must not be empty; FindNewestRuntime lets only texts
// beginning with "v" through. "v4.0.30319" is parsed as "4.0.30319", and the packed number then
// serves for comparing runtimes.
uint64_t VersionOfText(const std::wstring& text) {
  uint32_t ms = 0, ls = 0;
  ParseVersion(text.c_str() + 1, VersionSyntax::Lenient, &ms, &ls);
  return PackVersion(ms, ls);
}

// Both queries take the buffer's capacity in characters through length and share one signature, so
// a flag selects between them. A failed query gives an empty string, which callers can't tell from
// an empty answer.
std::wstring RuntimeText(ClrRuntimeInfo& info, bool folder) {
  wchar_t text[MAX_PATH] = {};
  DWORD length = static_cast<DWORD>(std::size(text));
  HRESULT hr = folder ? info.GetRuntimeDirectory(text, &length) : info.GetVersionString(text, &length);
  return SUCCEEDED(hr) ? std::wstring(text) : std::wstring();
}

// The installed runtime with the highest "v..." version: its version text
// and folder.
HRESULT FindNewestRuntime(ClrMetaHost& host, AssemblyCacheState& state) {
  ComRef<IEnumUnknown> runtimes;
  HRESULT hr = host.EnumerateInstalledRuntimes(reinterpret_cast<IEnumUnknown**>(runtimes.Out()));
  if (FAILED(hr)) return hr;
  uint64_t best = 0;
  bool found = false;
  // Asks for one runtime at a time; S_FALSE at the end of the list and a real failure both end the
  // loop. The references are declared inside it, so each pass releases its own objects.
  for (;;) {
    ComRef<IUnknown> item;
    ULONG fetched = 0;
    if (runtimes->Next(1, reinterpret_cast<IUnknown**>(item.Out()), &fetched) != S_OK || fetched != 1) break;
    ComRef<ClrRuntimeInfo> info;
    if (FAILED(item->QueryInterface(kIidClrRuntimeInfo, info.Out()))) continue;
    std::wstring version = RuntimeText(*info.get(), false);
    if (version.empty() || version[0] != L'v') continue;
    TraceFormat(kTraceRuntimeFound, version.c_str());
    uint64_t packed = VersionOfText(version);
    // The found flag lets the first runtime in even if its version packs to 0. After v4.0.30319, a
    // v2.0.50727 is skipped, and an equal version leaves the earlier one in place.
    if (found && packed <= best) continue;
    found = true;
    best = packed;
    state.runtimeVersion = version;
    // Version and folder are replaced together so that they describe the same runtime. A folder
    // that can't be read stays empty and does not disqualify the runtime.
    state.runtimeFolder = RuntimeText(*info.get(), true);
  }
  if (!found) return kNoRuntime;
  TraceFormat(kTraceRuntimeFolder, state.runtimeFolder.c_str());
  return S_OK;
}

// Each step runs only while hr is a success, so the first failure falls through to the single
// trace and return below. By then the state may already hold a version and folder, which
// LoadFusionThrough clears before it tries the shim.
HRESULT LoadThroughHost(const ShimFunctions& shim, AssemblyCacheState& state) {
  if (!shim.clrCreateInstance) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  ComRef<ClrMetaHost> host;
  HRESULT hr = shim.clrCreateInstance(kClsidClrMetaHost, kIidClrMetaHost, host.Out());
  if (SUCCEEDED(hr)) hr = FindNewestRuntime(*host.get(), state);
  ComRef<ClrRuntimeInfo> runtime;
  // The search keeps only texts, not the runtime object, so the host is asked for it again by the
  // exact version string it reported.
  if (SUCCEEDED(hr)) hr = host->GetRuntime(state.runtimeVersion.c_str(), kIidClrRuntimeInfo, runtime.Out());
  HMODULE fusion = nullptr;
  if (SUCCEEDED(hr)) hr = runtime->LoadRuntimeLibrary(kFusion, &fusion);
  if (FAILED(hr)) {
    TraceFormat(kTraceFusionHostFailed, kFusion, static_cast<unsigned long>(hr));
    return hr;
  }
  TraceFormat(kTraceFusionThroughHost, kFusion, static_cast<void*>(fusion));
  state.fusion.reset(fusion);
  return S_OK;
}

// The older route needs all four functions and gives up before binding if one is missing, because
// binding a runtime affects the whole process.
HRESULT LoadThroughShim(const ShimFunctions& shim, AssemblyCacheState& state) {
  if (!shim.corBindToRuntimeEx || !shim.getCorVersion || !shim.getCorSystemDirectory || !shim.loadLibraryShim)
    return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  ComRef<IUnknown> host;
  // Null version and flavour leave the choice of runtime to the shim. This must come before the
  // version and directory queries, which report on the runtime in use. The host object itself
  // isn't used further.
  HRESULT hr = shim.corBindToRuntimeEx(nullptr, nullptr, 0, kClsidCorRuntimeHost, kIidCorRuntimeHost, host.Out());
  wchar_t text[MAX_PATH] = {};
  DWORD length = 0;
  if (SUCCEEDED(hr)) hr = shim.getCorVersion(text, static_cast<DWORD>(std::size(text)), &length);
  if (SUCCEEDED(hr)) {
    // Copied out now because the directory query reuses the same buffer.
    state.runtimeVersion = text;
    TraceFormat(kTraceLegacyRuntimeVersion, text);
    hr = shim.getCorSystemDirectory(text, static_cast<DWORD>(std::size(text)), &length);
  }
  if (SUCCEEDED(hr)) state.runtimeFolder = text;
  HMODULE fusion = nullptr;
  if (SUCCEEDED(hr)) hr = shim.loadLibraryShim(kFusion, nullptr, nullptr, &fusion);
  if (FAILED(hr)) {
    TraceFormat(kTraceFusionShimFailed, kFusion, static_cast<unsigned long>(hr));
    return hr;
  }
  TraceFormat(kTraceFusionThroughShim, kFusion, static_cast<void*>(fusion));
  state.fusion.reset(fusion);
  return S_OK;
}

// Needs state.fusion to be loaded. The version is read from the path of the module really loaded,
// not from the bare name. A missing GetCachePath or a failed root query leaves cacheRoot untouched
// but keeps fusionCreate, so the cache can still be created.
void BindFusion(AssemblyCacheState& state) {
  wchar_t path[MAX_PATH] = {};
  if (GetModuleFileNameW(state.fusion.get(), path, MAX_PATH)) SystemModuleVersion(path, 0, &state.fusionVersion);
  state.fusionCreate = ResolveExportAs<CreateAssemblyCacheFn>(state.fusion.get(), "CreateAssemblyCache");
  state.getCachePath = ResolveExportAs<GetCachePathFn>(state.fusion.get(), "GetCachePath");
  if (!state.getCachePath) return;
  wchar_t root[MAX_PATH] = {};
  DWORD length = MAX_PATH;
  HRESULT hr = state.getCachePath(ASM_CACHE_ROOT, root, &length);
  if (FAILED(hr)) {
    TraceFormat(kTraceCacheRootMissing, static_cast<unsigned long>(hr));
    return;
  }
  state.cacheRoot = root;
  TraceFormat(kTraceCacheRootFound, root);
}

}  // namespace

// Reports nothing to the caller: failure shows only as members of the state left unset. Without
// the shim, neither route to fusion.dll is tried.
void LoadDotNetCache(AssemblyCacheState& state) {
  state.runtimeShim.reset(LoadSystemLibrary(L"mscoree.dll", kLibInSystemFolder, nullptr));
  if (!state.runtimeShim) return;
  SystemModuleVersion(L"mscoree.dll", kLibInSystemFolder, &state.runtimeShimVersion);
  LoadFusionThrough(ResolveShim(state.runtimeShim.get()), state);
}

void LoadFusionThrough(const ShimFunctions& shim, AssemblyCacheState& state) {
  if (FAILED(LoadThroughHost(shim, state))) {
    // Removes what a host attempt that failed late may have stored, so the shim route doesn't
    // start with the details of a runtime whose fusion.dll did not load.
    state.runtimeVersion.clear();
    state.runtimeFolder.clear();
    if (FAILED(LoadThroughShim(shim, state))) return;
  }
  BindFusion(state);
}

}  // namespace vel
