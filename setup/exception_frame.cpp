/*
 * Decides which structured exceptions end a protected region and records them.
 */
#include "setup/exception_frame.h"

#include "runtime/trace_log.h"
#include "setup/run_state.h"

namespace vel {

bool SetupExceptionFilter(const EXCEPTION_RECORD& record) {
  // Tested first, so that a C++ throw neither writes a trace nor sets the exit code.
  if (IsCompilerException(record.ExceptionCode)) return false;
  TraceFormat(kTraceException, static_cast<unsigned long>(record.ExceptionCode),
              static_cast<unsigned long>(record.ExceptionFlags), record.ExceptionAddress);
  SetExitCode(static_cast<uint32_t>(-1));
  return true;
}

}  // namespace vel
