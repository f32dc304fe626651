// a209 "Downloading file": one file fetched for the package's own purposes.
// Its outcome goes to LastExitCode for later conditions; a failure does not
// stop the sequence. A file this action wrote goes again when the run is
// rolled back, and also when it is committed if the action marks it
// temporary.
#include "containers/record_types.h"
#include "external/download_actions.h"
#include "external/download_file.h"
#include "external/run_program.h"
#include "runtime/file_ops.h"
#include "runtime/file_signature.h"
#include "runtime/path_sanitize.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

enum DownloadActionFlags : uint32_t {
  kSignatureModeMask = 0x3,  // 1 or 2: the file must carry a valid signature
  kDownloadTemporary = 0x10,
  kDownloadIfNewer = 0x20,
  kDownloadEvenIfPresent = 0x40,
  kDownloadOverReadOnly = 0x80,
  kDownloadBypassCache = 0x100,
};

constexpr DWORD kErrorItemNotFound = 12028;  // ERROR_INTERNET_ITEM_NOT_FOUND

// The record's state during the run.
struct DownloadActionRuntime : RecordRuntime {
  std::wstring target;   // the expanded, cleaned target path
  bool downloaded = false;
};

uint32_t OperationFlags(uint32_t flags) {
  return ((flags & kDownloadIfNewer) ? kDownloadNewer : 0) | ((flags & kDownloadEvenIfPresent) ? kDownloadAlways : 0) |
         ((flags & kDownloadOverReadOnly) ? kDownloadReplaceReadOnly : 0) |
         ((flags & kDownloadBypassCache) ? kDownloadReload : 0);
}

bool NeedsSignature(uint32_t flags) {
  const uint32_t mode = flags & kSignatureModeMask;
  return mode == 1 || mode == 2;
}

// A downloaded program is trusted only with a valid signature: an unsigned
// or tampered file is deleted before anything can run it.
DWORD CheckSignature(const std::wstring& target) {
  const LONG verdict = VerifyFileSignature(target.c_str(), true);
  TraceFormat(kTraceDownloadSignature, target.c_str(), static_cast<unsigned long>(verdict));
  if (verdict == 0) return 0;
  DeleteFileChecked(target);
  TraceArgs(kTraceDownloadRefused, target.c_str());
  return static_cast<DWORD>(verdict);
}


}  // namespace

int32_t ExecuteDownloadFile(Record& action, SetupDatabase& db, const EventBlock*) {
  DownloadActionRuntime& state = RuntimeFields<DownloadActionRuntime>(action);
  const uint32_t flags = Get(action, rec::a209::DownloadFlags);
  const std::wstring address = ExpandToString(db, Get(action, rec::a209::Address));
  state.target = ExpandToString(db, Get(action, rec::a209::TargetFile));
  SanitizePath(state.target, kSanitizeReplace | kSanitizeWildcards);
  state.downloaded = false;

  DownloadOutcome outcome;
  DWORD result = DownloadFile(db, address, state.target, OperationFlags(flags), outcome);
  const bool hidden = (Get(action, rec::a000::ActionFlags) & kProgramSecretArguments) != 0;
  TraceFormat(kTraceDownloadDone, hidden ? kHiddenValue : address.c_str(), state.target.c_str(),
              static_cast<unsigned long>(result), static_cast<unsigned long>(outcome.status));
  if (result == 0 && (outcome.status < 200 || outcome.status > 299)) result = kErrorItemNotFound;
  if (result == 0 && NeedsSignature(flags)) result = CheckSignature(state.target);
  SetSymbolUnsigned(db, kSymbolLastExitCode, result);
  state.downloaded = result == 0 && outcome.written;
  return kActionDone;
}

int32_t CommitDownloadFile(Record& action, SetupDatabase&, const EventBlock*) {
  DownloadActionRuntime* state = FindRuntimeFields<DownloadActionRuntime>(action);
  if (state && state->downloaded && (Get(action, rec::a209::DownloadFlags) & kDownloadTemporary)) {
    DeleteFileChecked(state->target);
    TraceArgs(kTraceDownloadCommitted, state->target.c_str());
  }
  return kActionDone;
}

int32_t RollbackDownloadFile(Record& action, SetupDatabase&, const EventBlock*) {
  DownloadActionRuntime* state = FindRuntimeFields<DownloadActionRuntime>(action);
  if (state && state->downloaded) {
    DeleteFileChecked(state->target);
    TraceArgs(kTraceDownloadRolledBack, state->target.c_str());
  }
  return kActionDone;
}

}  // namespace vel
