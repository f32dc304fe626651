#pragma once
// A mapped view of the start of a file, for the archive's look at executables
// and volume files (the locator, the PE fields it saves), the one file fact
// the reader asks for and the removal of what an unfinished writer made. The
// system calls are in archive_file_view_win.cpp and archive_file_view_posix.cpp.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/status.h"

namespace vel {

// Unmaps a view of length bytes.
struct FileViewRelease {
  size_t length = 0;
  void operator()(uint8_t* base) const;
};
using MappedView = std::unique_ptr<uint8_t, FileViewRelease>;

struct FileView {
  MappedView view;
  uint8_t* data = nullptr;
  size_t size = 0;        // bytes mapped
  uint64_t fileSize = 0;  // the whole file
};

// Maps min(file size, maximum) bytes from the start (the whole file when
// maximum is 0), read-only or for writing. The file is closed at once; the
// view stays valid as long as out lives. An empty file cannot be mapped
// (1006, as the system reports it on Windows).
Status MapFileStart(const wchar_t* path, bool writable, size_t maximum, FileView& out);

// Writes the changes made through a writable view to the file.
Status FlushFileView(const FileView& file);

// Whether the file is read-only (its read-only attribute; on POSIX: nobody may
// write it).
Status FileIsReadOnly(const wchar_t* path, bool& readOnly);

// Deletes a file the archive writer made (an unfinished volume).
Status DeleteArchiveFile(const wchar_t* path);

}  // namespace vel
