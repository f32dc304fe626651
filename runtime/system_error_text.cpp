#include "runtime/system_error_text.h"

#include "runtime/char_class.h"
#include "runtime/error.h"
#include "runtime/handles.h"
#include "runtime/runtime_context.h"
#include "runtime/string_buffer.h"

namespace vel {
namespace {

// Message tables tried after the system's own, only when already loaded:
// nothing is loaded just to explain an error.
constexpr const wchar_t* kMessageModules[] = {L"netmsg.dll", L"wininet.dll", L"mscoree.dll"};

// The message of code from the system or from module; empty when it has none.
// The text is taken whole and then bounded, so a short buffer still receives
// the start of the message.
UniqueLocal<wchar_t> LookUp(DWORD code, HMODULE module) {
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK |
                (module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
  UniqueLocal<wchar_t> text;
  DWORD n = FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(text.out()), 0, nullptr);
  if (n == 0) text.reset();
  return text;
}

}  // namespace

wchar_t* SystemErrorText(wchar_t* first, wchar_t* last, DWORD code) {
  if (!first || last <= first) return first;
  LastErrorGuard keepError;
  *first = L'\0';
  auto text = LookUp(code, nullptr);
  for (const wchar_t* name : kMessageModules) {
    if (text && *text.get()) break;
    if (HMODULE module = GetModuleHandleW(name)) text = LookUp(code, module);
  }
  wchar_t* end = CopyText(first, last, (text && *text.get()) ? text.get() : kNoErrorDetails);
  while (end > first && IsBlank(end[-1])) --end;
  *end = L'\0';
  return end;
}

const wchar_t* SystemErrorText(DWORD code) {
  ThreadContext* thread = CurrentThreadContext();
  if (!thread) return L"";
  SystemErrorText(thread->errorText, BufferLast(thread->errorText), code);
  return thread->errorText;
}

}  // namespace vel
