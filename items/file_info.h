#pragma once
// The comparison record of one file (FileInfo): size, creation and last-write
// times, attributes, product and file version. It holds the same values as an
// archive entry header, so a file record, a file on disk and an archive entry
// compare alike with CompareEntryVersions.
#include <windows.h>

#include <cstdint>
#include <string>

#include "containers/archive_layout.h"
#include "containers/object_store.h"
#include "runtime/trace_catalogue.h"

namespace vel {

using FileInfo = EntryHeader;

// The authored file: ByteSize, CreationTime, LastWriteTime, FileAttributes,
// FileProductVersion and FileVersion of the record; the id is the record's.
FileInfo FileInfoFromRecord(const Record& file);

// The file on disk at path (EntryHeaderFromFile); the error when it cannot be
// found.
DWORD FileInfoFromDisk(const std::wstring& path, FileInfo& info);
// Only its size, times and attributes (the versions stay 0): what the removal
// compares, without reading the file's version resource.
DWORD FileTimesFromDisk(const std::wstring& path, FileInfo& info);

// Traces the record in the format "%s|%u.%u.%u.%u|%u.%u.%u.%u|%04u-%02u-%02u
// %02u:%02u:%02u|%04u-%02u-%02u %02u:%02u:%02u|%I64u": the path, the product
// and file versions (most significant part first), the creation and
// last-write times in local time, the size.
// Written with kTraceNewFile or kTraceExistingFile, which share one format.
using FileInfoTrace = decltype(kTraceNewFile);
void TraceFileInfo(FileInfoTrace& message, const std::wstring& path, const FileInfo& info);

// Whether a file's last-write time is later than its creation time (the user
// changed it after it was installed).
inline bool ModifiedAfterCreation(const FileInfo& info) { return info.lastWriteTime > info.creationTime; }

}  // namespace vel
