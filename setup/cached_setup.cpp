/*
 * Cuts the executable stub off the front of the running program and queues it for the product
 * cache. PrepareCachedSetup picks the file name, CopySetupStub checks the locator, copies and
 * restores the stub, and TrackPendingCopy records the result in the database. A step runs only
 * when the one before it returned 0, and one shared failure path reports the first error.
 */
#include "setup/cached_setup.h"

#include "containers/archive_layout.h"
#include "containers/archive_locate.h"
#include "containers/archive_stub.h"
#include "containers/builtin_strings.h"
#include "items/tracked_paths.h"
#include "runtime/file_ops.h"
#include "runtime/path_parts.h"
#include "runtime/runtime_context.h"
#include "runtime/system_error_text.h"
#include "runtime/trace_log.h"
#include "setup/failure.h"
#include "setup/setup_message.h"
#include "setup/setup_state.h"
#include "setup/support_files.h"

namespace vel {

DWORD CopySetupStub(const uint8_t* dosHeader, const wchar_t* executable, const std::wstring& target) {
  if (!dosHeader || !executable) return ERROR_INVALID_PARAMETER;
  ArchiveLocator locator;
  DecodeRecord(kLocatorLayout, dosHeader, locator);
  // The archive offset doubles as the stub's length, so it is checked before anything is written:
  // 65535 gives 11, 65536 passes.
  if (locator.magic != kLocatorMagic || locator.archiveOffset < kMinCachedStubLength) return ERROR_BAD_FORMAT;
  if (locator.checksum != LocatorChecksum(dosHeader)) return ERROR_CRC;
  uint64_t copied = 0;
  if (DWORD error = CopyFileData(executable, target, locator.archiveOffset, &copied)) return error;
  // An error code of 0 does not prove the full length, so the byte count is compared before
  // RestoreStub works on the target.
  if (copied < locator.archiveOffset) return ERROR_INCORRECT_SIZE;
  return RestoreStub(target.c_str());
}

DWORD PrepareCachedSetup(SetupDatabase& db) {
  SetupState* state = CurrentSetup();
  if (!state || !state->FreshPackage) return 0;
  const RuntimeContext* context = Runtime();
  std::wstring target = JoinPath(WorkingFolder(db), L"SetupExe.$$$");
  // The module handle is the address of the DOS header in the loaded image, while the bytes come
  // from the file on disk. Without a runtime context both are unknown, and error 87 takes the
  // failure path.
  DWORD error = context ? CopySetupStub(reinterpret_cast<const uint8_t*>(context->module),
                                        context->executablePath.c_str(), target)
                        : ERROR_INVALID_PARAMETER;
  if (!error) error = TrackPendingCopy(db, target, kCachedSetupItemId, kProductFolderText, L"Setup.exe");
  if (!error) {
    TraceArgs(kTraceCachedSetupCopied, target.c_str());
    return 0;
  }
  TraceFormat(kTraceCachedSetupFailed, target.c_str(), static_cast<unsigned long>(error));
  ShowSetupMessage(kStringFileInstallFailed, MB_OK | MB_ICONERROR, IDOK, target.c_str(),
                   static_cast<unsigned long>(error), SystemErrorText(error));
  ReportInstallFailure(kFailureFiles, false);
  DeleteFileChecked(target);
  return error;
}

}  // namespace vel
