// An executable COM server for the registration tests: "/RegServer" writes
// its class key (HKCR\CLSID\{...}\LocalServer32 = this program),
// "/UnregServer" takes it away; any other command line fails with 2.
#include <windows.h>

#include <string>

namespace {

constexpr wchar_t kClassKey[] = L"CLSID\\{0E2E5E20-7A3B-4C5D-9E8F-A1B2C3D4E5F7}";

int Register() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (!length || length >= MAX_PATH) return 1;
  const std::wstring key = std::wstring(kClassKey) + L"\\LocalServer32";
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr))
    return 1;
  const LONG error = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                                    (length + 1) * sizeof(wchar_t));
  RegCloseKey(handle);
  return error ? 1 : 0;
}

int Unregister() {
  const LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
  return error && error != ERROR_FILE_NOT_FOUND ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && lstrcmpiW(argv[1], L"/RegServer") == 0) return Register();
  if (argc == 2 && lstrcmpiW(argv[1], L"/UnregServer") == 0) return Unregister();
  return 2;
}
