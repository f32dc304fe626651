#pragma once
// Registry values read and written as text, the form in which the setup
// keeps every value: strings as they are, REG_DWORD (REG_DWORD_BIG_ENDIAN
// byte-swapped) and REG_QWORD as decimal, REG_MULTI_SZ joined with 0x1F, and
// any other type as upper-case hexadecimal byte pairs each followed by a space.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/text_view.h"

namespace vel {

// The longest value data read (bytes) and the most bytes a hexadecimal text
// gives.
inline constexpr DWORD kValueDataLimit = 65536;
inline constexpr size_t kBinaryTextLimit = 2048;

// ReadValueText flags bit 0: expand the environment references of REG_EXPAND_SZ data.
inline constexpr uint32_t kReadExpand = 0x1;

// The data that text stands for in a value of the type: strings with their
// terminator, numbers parsed (REG_DWORD with automatic base: decimal, "0x"
// hexadecimal, leading 0 octal), REG_MULTI_SZ split at 0x1F with the final
// empty string, other types from hexadecimal pairs (white space skipped, a
// lone digit is one byte, ending at any other character).
std::vector<BYTE> RegistryTextToData(DWORD type, TextView text);

// The data as text into (first, last); REG_EXPAND_SZ expanded only with
// kReadExpand. Returns the terminator.
wchar_t* RegistryDataText(DWORD type, const BYTE* data, DWORD size, uint32_t flags, wchar_t* first, wchar_t* last);

// Reads the value name of the key of path (OpenRegKey of registry_keys.h,
// probing name) into (first, last): 1 when it was read, 0 when the key or the
// value is missing (the buffer is empty and type 0). The text comes from at
// most the first 65536 bytes of data; raw, when given, receives the whole
// data as stored.
int ReadValueText(TextView path, TextView name, int32_t view, uint32_t flags, wchar_t* first, wchar_t* last,
                  DWORD* type, int32_t* reportedView, std::vector<BYTE>* raw = nullptr);

// Writes text as a value of the type into the key of path, creating the key;
// with write 0 an empty text deletes the value instead (success also when the
// key cannot be opened). hidden writes "*HIDDEN*" into the trace log instead
// of a non-empty text. 1 on success, 0 on failure (traced).
int WriteValueText(TextView path, TextView name, TextView text, int32_t view, DWORD type, bool write,
                   int32_t* reportedView, bool hidden = false);

// Writes the data as stored (type and bytes) into the key of path, creating
// the key; text is what the trace log shows of it. 1 on success, 0 on failure.
int WriteValueData(TextView path, TextView name, DWORD type, const std::vector<BYTE>& data, TextView text,
                   int32_t view, int32_t* reportedView, bool hidden = false);

}  // namespace vel
