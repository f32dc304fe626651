/*
 * Reads a setup database from a file into memory and writes one back. Loading parses, indexes and
 * traces the database before the caller receives it. Saving leaves the file work to
 * WriteDatabaseFile, while SaveSetupDatabase turns its error into the trace, the message and the
 * exit code.
 */
#include "setup/setup_database_file.h"

#include <cstring>
#include <new>

#include "containers/builtin_strings.h"
#include "containers/database_stream.h"
#include "engine/record_index.h"
#include "runtime/byte_stream_win.h"
#include "runtime/system_error_text.h"
#include "runtime/trace_log.h"
#include "setup/exit_codes.h"
#include "setup/run_state.h"
#include "setup/setup_message.h"
#include "setup/setup_state.h"
#include "variables/symbols.h"

namespace vel {

void TraceVariables(const SetupDatabase& db) {
  for (const Record* symbol : db.symbols) {
    const wchar_t* value = GetSymbolText(*symbol).c_str();
    TraceArgs(kTraceVariableValue, SymbolName(*symbol).c_str(), HiddenOr(SymbolIsHidden(*symbol), value));
  }
}

namespace {

DWORD WriteDatabaseFile(const wchar_t* path, SetupDatabase& db) {
  // CREATE_ALWAYS is refused with an access error on an existing read-only or system file, so both
  // bits are cleared first. INVALID_FILE_ATTRIBUTES has every bit set and would pass the mask test
  // for a missing file, hence the separate comparison.
  DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM)))
    SetFileAttributesW(path, attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
  StreamPtr stream;
  if (DWORD error = OpenFileStream(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, stream))
    return error;
  DWORD written = SaveDatabase(db, *stream);
  // An error of the close counts only when everything before it went well.
  DWORD closed = CloseStream(stream);
  if (written) return written;
  if (closed) return closed;
  // The file is marked only after a complete write and close. A failure here is reported as a
  // failed save although the contents are already written.
  if (!SetFileAttributesW(path, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM)) return GetLastError();
  return 0;
}

}  // namespace

DWORD LoadDatabaseFile(const wchar_t* path, DatabasePtr& out) {
  out.reset();
  StreamPtr stream;
  if (DWORD error = OpenFileStream(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, stream))
    return error;
  DatabasePtr db(new (std::nothrow) SetupDatabase);
  if (!db) return ERROR_OUTOFMEMORY;
  db->buckets.assign(kInitialBucketCount, nullptr);
  DWORD error = LoadDatabase(*db, *stream);
  // Closed whether or not the load worked; indexing runs only on a database that loaded without
  // error.
  CloseStream(stream);
  if (!error) error = IndexDatabase(*db);
  if (error) return error;
  TraceVariables(*db);
  // Copies the 16 bytes of the GUID from the header. Without a state the copy is left out and the
  // load still succeeds.
  if (SetupState* state = CurrentSetup())
    std::memcpy(&state->PackageGuid, db->header.data() + kHeaderPackageCode, sizeof(state->PackageGuid));
  // Ownership passes only here, so a caller sees either an indexed database or an empty pointer.
  out = std::move(db);
  return 0;
}

DWORD SaveSetupDatabase(const wchar_t* path, SetupDatabase& db) {
  DWORD error = WriteDatabaseFile(path, db);
  if (!error) {
    TraceArgs(kTraceSetupDataSaved, path);
    return 0;
  }
  TraceFormat(kTraceSetupDataSaveFailed, path, static_cast<unsigned long>(error));
  ShowSetupMessage(kStringArchiveSaveError, MB_OK | MB_ICONERROR, IDOK, path, static_cast<unsigned>(error),
                   SystemErrorText(error));
  SetExitCode(kExitDatabaseNotSaved);
  return error;
}

}  // namespace vel
