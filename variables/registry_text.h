#pragma once
// Registry paths and values as texts, as the text expander and the built-in
// functions read them. A path is a root name ("HKEY_LOCAL_MACHINE",
// "HKEY_ALL_USERS", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_USERS",
// ASCII case ignored), a backslash and the subkey.
#include <windows.h>

#include <string_view>

#include "runtime/handles.h"
#include "runtime/text_view.h"

namespace vel {

// The views a lookup may use: the 64-bit view first and the 32-bit one when
// the key or value is absent there, or one view only.
enum class RegistryViews { Both, Only64, Only32 };

// The predefined key of the root name before the first backslash and the
// subkey after it. 3 (path not found) for an unknown root.
DWORD SplitRegistryPath(TextView path, HKEY* root, std::wstring_view* subkey);

// Opens the key with access in the first view that has it. The root itself
// for an empty subkey is opened as a new handle.
DWORD OpenRegistryKey(TextView path, REGSAM access, RegistryViews views, UniqueKey& key);

// A value's data as text into (first, last): REG_SZ as it is, REG_EXPAND_SZ
// with environment variables expanded, REG_DWORD (REG_DWORD_BIG_ENDIAN byte-
// swapped) and REG_QWORD as unsigned decimal, REG_MULTI_SZ with each
// separating NUL as 0x1F, any other type as upper-case hexadecimal byte pairs
// each followed by a space.
wchar_t* RegistryDataToText(DWORD type, const BYTE* data, DWORD size, wchar_t* first, wchar_t* last);

// The text after "@" of a registry reference: an optional "32:" or "64:"
// view prefix, then the key path and the value name after its last
// backslash (an empty name reads the default value); "key\?|name" allows a
// name with backslashes. A missing key or value writes nothing.
wchar_t* RegistryReferenceValue(TextView reference, wchar_t* first, wchar_t* last);

}  // namespace vel
