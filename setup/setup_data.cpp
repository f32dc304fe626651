#include "setup/setup_data.h"

#include "runtime/runtime_context.h"
#include "runtime/trace_log.h"

namespace vel {

DWORD LoadSetupData() {
  RuntimeContext* context = Runtime();
  const wchar_t* path = context ? context->executablePath.c_str() : L"";
  TraceFormat(0x7C001, L"%s|%lu", path, static_cast<unsigned long>(ERROR_CALL_NOT_IMPLEMENTED));
  return ERROR_CALL_NOT_IMPLEMENTED;
}

}  // namespace vel
