#pragma once
// The program files the PE code reads and the one it rewrites: the small
// platform part (pe_file_win.cpp, pe_file_posix.cpp). Everything else of the
// PE code works on bytes and is the same on every system.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/status.h"

namespace vel::builder {

// A file read at offsets: read fills size bytes at offset (a read past the
// end is kHandleEof).
struct PeFileSource {
  uint64_t size = 0;
  std::function<Status(uint64_t offset, uint8_t* out, size_t size)> read;
};

// Opens a file for reading; the source keeps it open while a copy of it lives.
Status OpenPeFile(const std::wstring& path, PeFileSource& out);

// Replaces the whole content of a file (created when absent) with bytes.
Status WritePeFile(const std::wstring& path, const std::vector<uint8_t>& bytes);

}  // namespace vel::builder
