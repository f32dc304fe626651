#pragma once
// The two interfaces of the .NET runtime host that finding the newest
// runtime needs (the toolchain's headers do not declare them): the meta host
// that lists the installed runtimes and the information object of one
// runtime. Only the methods called here are given names; the others keep
// their places in the table.
#include <windows.h>
#include <objidl.h>

namespace vel {

// {9280188D-0E8E-4867-B30C-7FA83884E8DE}
inline constexpr GUID kClsidClrMetaHost = {0x9280188d, 0x0e8e, 0x4867, {0xb3, 0x0c, 0x7f, 0xa8, 0x38, 0x84, 0xe8, 0xde}};
// {D332DB9E-B9B3-4125-8207-A14884F53216}
inline constexpr GUID kIidClrMetaHost = {0xd332db9e, 0xb9b3, 0x4125, {0x82, 0x07, 0xa1, 0x48, 0x84, 0xf5, 0x32, 0x16}};
// {BD39D1D2-BA2F-486A-89B0-B4B0CB466891}
inline constexpr GUID kIidClrRuntimeInfo = {0xbd39d1d2, 0xba2f, 0x486a, {0x89, 0xb0, 0xb4, 0xb0, 0xcb, 0x46, 0x68, 0x91}};
// {CB2F6723-AB3A-11D2-9C40-00C04FA30A3E}
inline constexpr GUID kClsidCorRuntimeHost = {0xcb2f6723, 0xab3a, 0x11d2, {0x9c, 0x40, 0x00, 0xc0, 0x4f, 0xa3, 0x0a, 0x3e}};
// {CB2F6722-AB3A-11D2-9C40-00C04FA30A3E}
inline constexpr GUID kIidCorRuntimeHost = {0xcb2f6722, 0xab3a, 0x11d2, {0x9c, 0x40, 0x00, 0xc0, 0x4f, 0xa3, 0x0a, 0x3e}};

struct ClrMetaHost : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetRuntime(const wchar_t* version, REFIID riid, void** runtime) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVersionFromFile(const wchar_t*, wchar_t*, DWORD*) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumerateInstalledRuntimes(IEnumUnknown** runtimes) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumerateLoadedRuntimes(HANDLE, IEnumUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE RequestRuntimeLoadedNotification(void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryLegacyV2RuntimeBinding(REFIID, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExitProcess(INT32) = 0;
};

struct ClrRuntimeInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetVersionString(wchar_t* version, DWORD* length) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeDirectory(wchar_t* folder, DWORD* length) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsLoaded(HANDLE, BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadErrorString(UINT, wchar_t*, DWORD*, LONG) = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadRuntimeLibrary(const wchar_t* name, HMODULE* module) = 0;
};

using ClrCreateInstanceFn = HRESULT(WINAPI*)(REFCLSID clsid, REFIID riid, void** object);
using CorBindToRuntimeExFn = HRESULT(WINAPI*)(const wchar_t* version, const wchar_t* flavour, DWORD flags,
                                              REFCLSID clsid, REFIID riid, void** object);
using GetCorSystemDirectoryFn = HRESULT(WINAPI*)(wchar_t* folder, DWORD size, DWORD* length);
using GetCorVersionFn = HRESULT(WINAPI*)(wchar_t* version, DWORD size, DWORD* length);
using LoadLibraryShimFn = HRESULT(WINAPI*)(const wchar_t* name, const wchar_t* version, void* reserved,
                                           HMODULE* module);

// The functions of "mscoree.dll" that finding the runtime uses; each may be
// missing.
struct ShimFunctions {
  ClrCreateInstanceFn clrCreateInstance = nullptr;
  CorBindToRuntimeExFn corBindToRuntimeEx = nullptr;
  GetCorSystemDirectoryFn getCorSystemDirectory = nullptr;
  GetCorVersionFn getCorVersion = nullptr;
  LoadLibraryShimFn loadLibraryShim = nullptr;
};

struct AssemblyCacheState;
// Steps of LoadDotNetCache after the shim is loaded: the newest runtime
// through the host (CLRCreateInstance), else the legacy shim, then that
// runtime's fusion.dll with CreateAssemblyCache, GetCachePath and the
// cache's root folder.
void LoadFusionThrough(const ShimFunctions& shim, AssemblyCacheState& state);

}  // namespace vel
