/*
 * Traces a fault and sets exit code -1, then accepts it whatever its code, so that
 * RunActionSequence can end with kActionFault.
 */
#include "engine/sequence_fault_frame.h"

#include "engine/action_host.h"
#include "runtime/trace_log.h"

namespace vel {

bool SequenceFaultFilter(const EXCEPTION_RECORD& record) {
  TraceFormat(kTraceException, static_cast<unsigned long>(record.ExceptionCode),
              static_cast<unsigned long>(record.ExceptionFlags), record.ExceptionAddress);
  HostSetExitCode(static_cast<uint32_t>(-1));
  return true;
}

}  // namespace vel
