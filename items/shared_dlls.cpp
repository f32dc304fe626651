/*
 * Keeps the machine-wide usage counts of shared files, stored as registry values named by the
 * file's target path. Installing adds one, removing takes one off, and the count left is returned
 * to the caller. A result of 0 can also mean that the file is not marked shared or that the key
 * could not be opened.
 */
#include "items/shared_dlls.h"

#include <cwchar>
#include <string>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/product_host.h"
#include "items/file_paths.h"
#include "items/item_records.h"
#include "runtime/byte_swap.h"
#include "runtime/handles.h"

namespace vel {
namespace {

constexpr uint32_t kModeRepair = 4;

bool IsShared(const Record& file) { return (Get(file, rec::file::FileFlags) & kFileShared) != 0; }

void WriteCount(HKEY key, const wchar_t* path, uint32_t count) {
  DWORD value = count;
  RegSetValueExW(key, path, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

}  // namespace

uint32_t ReadSharedCount(HKEY key, const wchar_t* path) {
  BYTE buffer[128] = {};
  DWORD type = 0;
  // Holding back one character leaves a zero at the end of the buffer, so a string stored without
  // a terminator still ends for wcstoul. A value that does not fit fails the query and reads as 0.
  DWORD size = sizeof(buffer) - sizeof(wchar_t);
  if (RegQueryValueExW(key, path, nullptr, &type, buffer, &size) != ERROR_SUCCESS) return 0;
  uint32_t value = 0;
  switch (type) {
    case REG_DWORD:
      if (size < sizeof(value)) return 0;
      memcpy(&value, buffer, sizeof(value));
      return value;
    case REG_DWORD_BIG_ENDIAN:
      if (size < sizeof(value)) return 0;
      memcpy(&value, buffer, sizeof(value));
      return ByteSwap32(value);
    case REG_SZ:
    case REG_EXPAND_SZ:
      return static_cast<uint32_t>(wcstoul(reinterpret_cast<const wchar_t*>(buffer), nullptr, 10));
    default:
      return 0;
  }
}

uint32_t SharedDllIncrement(Record& file) {
  if (!IsShared(file)) return 0;
  UniqueKey key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                      key.out(), nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  const std::wstring& path = Get(file, rec::file::TargetPath);
  uint32_t count = ReadSharedCount(key.get(), path.c_str());
  // A repair does not count the same product twice, but a missing count is still written as 1.
  if (HostSetupMode() == kModeRepair && count != 0) return count;
  WriteCount(key.get(), path.c_str(), count + 1);
  return count + 1;
}

uint32_t SharedDllDecrement(Record& file) {
  if (!IsShared(file)) return 0;
  UniqueKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.out()) !=
      ERROR_SUCCESS) {
    return 0;
  }
  const std::wstring& path = Get(file, rec::file::TargetPath);
  uint32_t count = ReadSharedCount(key.get(), path.c_str());
  // A file whose install state is not positive leaves the stored count untouched.
  if (InstallStateOf(file) <= 0) return count;
  // A count of 1 removes the value instead of storing 0; a count of 3 is written back as 2.
  if (count <= 1) {
    RegDeleteValueW(key.get(), path.c_str());
    return 0;
  }
  WriteCount(key.get(), path.c_str(), count - 1);
  return count - 1;
}

uint32_t SharedDllCount(const Record& file) {
  if (!IsShared(file)) return 0;
  UniqueKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) return 0;
  return ReadSharedCount(key.get(), Get(file, rec::file::TargetPath).c_str());
}

}  // namespace vel
