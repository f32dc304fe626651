/*
 * Splits registry paths into a predefined root key and a subkey, opens keys in the 64-bit or
 * 32-bit view, and turns value data into text. A reference runs through all of it: its view prefix
 * picks the views, its key path is split, and each view is tried until one holds both key and
 * value, whose raw bytes then go through a conversion chosen by their type. The text lands in the
 * caller's buffer and the returned pointer marks its end, so a return of the buffer's start means
 * empty text. The sole outside influence is the host callback that maps HKEY_ALL_USERS.
 */
#include "variables/registry_text.h"

#include <string>
#include <vector>

#include "runtime/byte_swap.h"
#include "runtime/number_text.h"
#include "runtime/string_buffer.h"
#include "runtime/string_compare.h"
#include "runtime/version_text.h"
#include "variables/variables_host.h"

namespace vel {
namespace {

struct RootName {
  const wchar_t* name;
  HKEY key;  // null: HKEY_ALL_USERS, mapped by the host
};

const RootName kRootNames[] = {
    {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {L"HKEY_ALL_USERS", nullptr},
    {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},   {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {L"HKEY_USERS", HKEY_USERS},
};

// Fills out with the view flags in the order they are to be tried and returns how many are set;
// callers must read no further than that count.
int ViewList(RegistryViews views, REGSAM out[2]) {
  switch (views) {
    case RegistryViews::Only64:
      out[0] = KEY_WOW64_64KEY;
      return 1;
    case RegistryViews::Only32:
      out[0] = KEY_WOW64_32KEY;
      return 1;
    default:
      out[0] = KEY_WOW64_64KEY;
      out[1] = KEY_WOW64_32KEY;
      return 2;
  }
}

DWORD OpenInView(HKEY root, const std::wstring& subkey, REGSAM access, UniqueKey& key) {
  return static_cast<DWORD>(RegOpenKeyExW(root, subkey.c_str(), 0, access, key.out()));
}

// The whole value; ERROR_FILE_NOT_FOUND when it is absent.
DWORD ReadValue(HKEY key, const std::wstring& name, DWORD& type, std::vector<BYTE>& data) {
  DWORD size = 0;
  // With no buffer this call yields only the size, so an absent value fails here and the loop is
  // never entered.
  LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  for (int attempt = 0; attempt < 4 && status == ERROR_SUCCESS; ++attempt) {
    data.resize(size + sizeof(wchar_t));  // room for a missing terminator
    DWORD got = size;
    status = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &got);
    if (status == ERROR_SUCCESS) {
      data.resize(got);
      return 0;
    }
    // The value can grow between the size query and the read; got then holds the size now needed,
    // and the next pass retries with it.
    if (status == ERROR_MORE_DATA) {
      size = got;
      status = ERROR_SUCCESS;
    }
  }
  return static_cast<DWORD>(status);
}

// Borrows the bytes, so data must outlive the view. An odd trailing byte is dropped: 5 bytes give
// 2 units.
std::wstring_view UnitsOf(const BYTE* data, DWORD size) {
  return std::wstring_view(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
}

}  // namespace

DWORD SplitRegistryPath(TextView path, HKEY* root, std::wstring_view* subkey) {
  // Without a backslash the whole path is the root name and the subkey is empty.
  size_t slash = path.find(L'\\');
  std::wstring_view rootName = path.substr(0, slash);
  for (const RootName& entry : kRootNames) {
    if (!EqualIgnoreCase(rootName, entry.name)) continue;
    HKEY key = entry.key;
    // The host callback is optional; without it HKEY_ALL_USERS means HKEY_LOCAL_MACHINE.
    if (!key) key = Host().allUsersIsCurrentUser && Host().allUsersIsCurrentUser() ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    if (root) *root = key;
    if (subkey) *subkey = slash == std::wstring_view::npos ? std::wstring_view() : path.substr(slash + 1);
    return 0;
  }
  return ERROR_PATH_NOT_FOUND;
}

DWORD OpenRegistryKey(TextView path, REGSAM access, RegistryViews views, UniqueKey& key) {
  HKEY root = nullptr;
  std::wstring_view subkey;
  if (DWORD error = SplitRegistryPath(path, &root, &subkey)) return error;
  // Copied because the registry call needs a terminated string, which a view into the path does
  // not promise.
  std::wstring name(subkey);
  REGSAM list[2];
  int count = ViewList(views, list);
  DWORD error = ERROR_FILE_NOT_FOUND;
  for (int i = 0; i < count; ++i) {
    // Any failure moves on to the next view, so with both views the caller gets the error of the
    // 32-bit attempt.
    error = OpenInView(root, name, access | list[i], key);
    if (error == 0) return 0;
  }
  return error;
}

wchar_t* RegistryDataToText(DWORD type, const BYTE* data, DWORD size, wchar_t* first, wchar_t* last) {
  switch (type) {
    case REG_SZ: {
      std::wstring_view text = UnitsOf(data, size);
      // Stored strings may carry data after a NUL or lack one altogether; the text ends at the
      // first NUL or at the end of the data.
      return CopyText(first, last, text.substr(0, text.find(L'\0')));
    }
    case REG_EXPAND_SZ: {
      std::wstring_view raw = UnitsOf(data, size);
      std::wstring text(raw.substr(0, raw.find(L'\0')));
      // The first call returns the needed size including the terminator, which is why a trailing
      // NUL is popped after the second.
      DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
      if (needed == 0) return CopyText(first, last, text);
      std::wstring expanded(needed, L'\0');
      expanded.resize(ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed));
      if (!expanded.empty() && expanded.back() == L'\0') expanded.pop_back();
      return CopyText(first, last, expanded);
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
      if (size < sizeof(uint32_t)) return CopyText(first, last, L"");
      uint32_t value;
      memcpy(&value, data, sizeof(value));
      // The bytes 00 00 00 2A load as 0x2A000000 and become 42 after the swap.
      if (type == REG_DWORD_BIG_ENDIAN) value = ByteSwap32(value);
      return UInt32ToText(first, last, value);
    }
    case REG_QWORD: {
      if (size < sizeof(uint64_t)) return CopyText(first, last, L"");
      uint64_t value;
      memcpy(&value, data, sizeof(value));
      return UInt64ToText(first, last, value);
    }
    case REG_MULTI_SZ: {
      // Closing NULs go first so that only separators are replaced: a, NUL, b, NUL, NUL becomes a,
      // 0x1F, b.
      std::wstring text(UnitsOf(data, size));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      for (wchar_t& c : text) {
        if (c == L'\0') c = 0x1F;
      }
      return CopyText(first, last, text);
    }
    default:
      return BytesToHex(first, last, data, size, L' ');
  }
}

wchar_t* RegistryReferenceValue(TextView reference, wchar_t* first, wchar_t* last) {
  // Terminated up front, so the early returns below leave an empty text.
  if (first && first <= last) *first = 0;
  std::wstring_view rest = reference;
  RegistryViews views = RegistryViews::Both;
  if (rest.substr(0, 3) == L"32:") {
    views = RegistryViews::Only32;
    rest.remove_prefix(3);
  } else if (rest.substr(0, 3) == L"64:") {
    views = RegistryViews::Only64;
    rest.remove_prefix(3);
  }
  std::wstring_view keyPath = rest;
  std::wstring_view valueName;
  // For "HKEY_USERS\k\?|a\b" the key path is "HKEY_USERS\k" and the value name "a\b". A last bar
  // not preceded by "\?" is an ordinary character, and the last backslash splits instead.
  size_t bar = rest.rfind(L'|');
  if (bar != std::wstring_view::npos && bar >= 2 && rest.substr(bar - 2, 2) == L"\\?") {
    keyPath = rest.substr(0, bar - 2);
    valueName = rest.substr(bar + 1);
  } else if (size_t slash = rest.rfind(L'\\'); slash != std::wstring_view::npos) {
    keyPath = rest.substr(0, slash);
    valueName = rest.substr(slash + 1);
  }
  HKEY root = nullptr;
  std::wstring_view subkey;
  if (SplitRegistryPath(keyPath, &root, &subkey) != 0) return first;
  std::wstring keyName(subkey);
  std::wstring name(valueName);
  REGSAM list[2];
  int count = ViewList(views, list);
  for (int i = 0; i < count; ++i) {
    UniqueKey key;
    if (OpenInView(root, keyName, KEY_QUERY_VALUE | list[i], key) != 0) continue;
    DWORD type = 0;
    std::vector<BYTE> data;
    // A key that exists without the value does not end the search; the next view is still tried.
    if (ReadValue(key.get(), name, type, data) != 0) continue;
    return RegistryDataToText(type, data.data(), static_cast<DWORD>(data.size()), first, last);
  }
  return first;
}

}  // namespace vel
