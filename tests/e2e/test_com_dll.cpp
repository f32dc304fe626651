// A COM DLL for the registration tests: DllRegisterServer writes its class
// key (HKCR\CLSID\{...}\InprocServer32 = this DLL), DllUnregisterServer takes
// it away again. DllInstall (the registration tool's "/i:") writes the
// command text as the class key's "InstallCommand" value, or deletes it.
// Nothing else: no class factory is needed to be registered.
#include <windows.h>

namespace {

HMODULE self = nullptr;
constexpr wchar_t kClassKey[] = L"CLSID\\{0E2E5E1F-7A3B-4C5D-9E8F-A1B2C3D4E5F6}";

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (!length || length >= MAX_PATH) return E_FAIL;
  wchar_t key[MAX_PATH];
  wsprintfW(key, L"%s\\InprocServer32", kClassKey);
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr))
    return E_ACCESSDENIED;
  const LONG error = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                                    (length + 1) * sizeof(wchar_t));
  RegCloseKey(handle);
  return error ? HRESULT_FROM_WIN32(error) : S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() {
  const LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
  return error && error != ERROR_FILE_NOT_FOUND ? HRESULT_FROM_WIN32(error) : S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllInstall(BOOL install, PCWSTR command) {
  if (!install) {
    const LONG error = RegDeleteKeyValueW(HKEY_CLASSES_ROOT, kClassKey, L"InstallCommand");
    return error && error != ERROR_FILE_NOT_FOUND ? HRESULT_FROM_WIN32(error) : S_OK;
  }
  const LONG error = RegSetKeyValueW(HKEY_CLASSES_ROOT, kClassKey, L"InstallCommand", REG_SZ, command,
                                     static_cast<DWORD>((lstrlenW(command) + 1) * sizeof(wchar_t)));
  return error ? HRESULT_FROM_WIN32(error) : S_OK;
}
