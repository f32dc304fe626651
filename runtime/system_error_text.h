#pragma once
// The system's text for a Windows error code, as one line without trailing
// blanks. The caller's last-error value is preserved.
#include <windows.h>

namespace vel {

inline constexpr const wchar_t* kNoErrorDetails = L"(no details available)";

// Into (first, last) (see string_buffer.h); when first is null or last <= first
// nothing is written and first is returned.
wchar_t* SystemErrorText(wchar_t* first, wchar_t* last, DWORD code);
// Into the calling thread's error text; returns its start (an empty string on a
// thread without a runtime thread context).
const wchar_t* SystemErrorText(DWORD code);

}  // namespace vel
