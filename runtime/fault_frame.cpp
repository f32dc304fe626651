#include "runtime/fault_frame.h"

namespace vel {

// What the handler finds through the frame: the assembly function keeps a
// pointer to it at [rsp + 32] of its own frame, which is the establisher
// frame the system passes to the handler.
struct FaultFrameRecord {
  FaultFilter filter = nullptr;
  CaughtFault caught;
  bool filtering = false;
};

namespace {

constexpr size_t kRecordSlot = 32;

}  // namespace

bool IsCompilerException(DWORD code) { return (code & 0x20FFFFFFu) == 0x20474343u; }

}  // namespace vel

extern "C" {

// rcx = body, rdx = body's argument, r8 = FaultFrameRecord. Returns 0 when the
// body returned; the handler's unwind lands at vel_fault_frame_landing, which
// returns 1.
int vel_fault_frame_call(void (*body)(void*), void* context, vel::FaultFrameRecord* record);
void vel_fault_frame_landing();

EXCEPTION_DISPOSITION vel_fault_frame_handler(EXCEPTION_RECORD* record, void* establisherFrame, CONTEXT* context,
                                              DISPATCHER_CONTEXT* dispatch) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  auto* frame = *reinterpret_cast<vel::FaultFrameRecord**>(static_cast<char*>(establisherFrame) + vel::kRecordSlot);
  // An exception raised by the filter itself is left to the outer frames.
  if (frame->filtering) return ExceptionContinueSearch;
  frame->filtering = true;
  if (vel::IsCompilerException(record->ExceptionCode) || !frame->filter(*record)) {
    frame->filtering = false;
    return ExceptionContinueSearch;
  }
  frame->caught.code = record->ExceptionCode;
  frame->caught.flags = record->ExceptionFlags;
  frame->caught.address = record->ExceptionAddress;
  RtlUnwindEx(establisherFrame, reinterpret_cast<void*>(&vel_fault_frame_landing), record, nullptr, context,
              dispatch->HistoryTable);
  return ExceptionContinueSearch;  // RtlUnwindEx does not return
}

}  // extern "C"

// The frame: one saved register, 32 bytes of argument home space for the call
// and the record slot, keeping the stack 16-byte aligned at the call. The
// handler is registered for the dispatch phase only (@except).
__asm__(
    "  .text\n"
    "  .p2align 4\n"
    "  .globl vel_fault_frame_call\n"
    "  .def vel_fault_frame_call; .scl 2; .type 32; .endef\n"
    "  .seh_proc vel_fault_frame_call\n"
    "vel_fault_frame_call:\n"
    "  pushq %rbx\n"
    "  .seh_pushreg %rbx\n"
    "  subq $48, %rsp\n"
    "  .seh_stackalloc 48\n"
    "  .seh_endprologue\n"
    "  .seh_handler vel_fault_frame_handler, @except\n"
    "  movq %r8, 32(%rsp)\n"
    "  movq %rcx, %rax\n"
    "  movq %rdx, %rcx\n"
    "  callq *%rax\n"
    "  nop\n"
    "  xorl %eax, %eax\n"
    "1:\n"
    "  addq $48, %rsp\n"
    "  popq %rbx\n"
    "  ret\n"
    "  .globl vel_fault_frame_landing\n"
    "vel_fault_frame_landing:\n"
    "  movl $1, %eax\n"
    "  jmp 1b\n"
    "  .seh_endproc\n");

namespace vel {

bool RunInFaultFrame(void (*body)(void*), void* context, FaultFilter filter, CaughtFault* caught) {
  FaultFrameRecord record;
  record.filter = filter;
  bool returned = vel_fault_frame_call(body, context, &record) == 0;
  if (!returned && caught) *caught = record.caught;
  return returned;
}

}  // namespace vel
