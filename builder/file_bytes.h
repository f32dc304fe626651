#pragma once
// A small input file read whole (an icon, a setup program to be checked).
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vel::builder {

// 223 (ERROR_FILE_TOO_LARGE) beyond 256 MiB; 30 when it reads short.
DWORD ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes);

}  // namespace vel::builder
