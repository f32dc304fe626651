#pragma once
// Pending restart deletions of installed files. A file that an earlier run
// (or another program) handed to the system for deletion at the next restart
// would be destroyed after it was installed again; installing it takes that
// deletion out of "PendingFileRenameOperations" under
// HKLM\SYSTEM\CurrentControlSet\Control\Session Manager.
#include <windows.h>

#include <string>

#include "containers/object_store.h"

namespace vel {

// Symbol 513 VlsPendingFileDelete: a deletion of an installed file is still
// pending for the next restart.
inline constexpr uint32_t kSymbolPendingFileDelete = 513;

// Removes every pending deletion (a pair whose destination is empty) whose
// source, after a leading "\??\", is the path or its short form, ignoring
// case; renames of the path and pairs of other paths stay byte for byte. The
// rest is written back as REG_MULTI_SZ, or the value is deleted when no more
// than its terminator remains. 0 when the key or the value is missing or
// nothing matched; the error of opening the key for reading; when the key
// cannot be opened for writing or the write fails, symbol 513 := 1 and that
// error.
DWORD ClearPendingDeletes(SetupDatabase& db, const std::wstring& path);

// While a scope is open (the file installation action holds one for its
// files), a read that found no pending deletion at all is remembered, so that
// the files after it do not read the value again; ForgetPendingDeletes, called
// wherever the setup itself hands a path to the next restart, ends that.
// Without a scope every call reads the value.
class PendingDeletesScope {
 public:
  PendingDeletesScope();
  ~PendingDeletesScope();
  PendingDeletesScope(const PendingDeletesScope&) = delete;
  PendingDeletesScope& operator=(const PendingDeletesScope&) = delete;
};
void ForgetPendingDeletes();

}  // namespace vel
