#pragma once
// A small input file read whole (an icon, a picture, a helper program, a
// setup program to be checked).
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/status.h"

namespace vel::builder {

inline constexpr uint64_t kWholeFileLimit = 256ull << 20;

// kFileTooLarge (223) beyond limit; kReadFault (30) when it reads short.
Status ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, uint64_t limit = kWholeFileLimit);

}  // namespace vel::builder
