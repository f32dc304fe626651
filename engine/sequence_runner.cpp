#include "engine/sequence_runner.h"

#include <string>

#include "containers/record_types.h"
#include "engine/action_enabled.h"
#include "engine/action_handlers.h"
#include "engine/action_host.h"
#include "engine/dispatch_action.h"
#include "engine/sequence_fault_frame.h"
#include "engine/sequence_frames.h"
#include "runtime/trace_log.h"

namespace vel {

namespace {

constexpr UINT kMsgCloseRequest = 0x8082;
constexpr uint32_t kFailureAlwaysFatal = 0x80000000u;
// The preparation action shares the last 50 of the 1000 progress units among
// the actions from it to the end of its sequence.
constexpr uint32_t kPreparationProgressUnits = 50;

const wchar_t* SequenceName(const Record* sequence) { return Get(*sequence, rec::aseq::Name).c_str(); }

Record* AsSequence(SetupDatabase& db, uint64_t id) { return CastRecord(FindRecord(db, id), rec::aseq::kTag); }
Record* AsAction(SetupDatabase& db, uint64_t id) { return CastRecord(FindRecord(db, id), rec::a000::kTag); }

// The state of one call: local to it, outside the exception frame, so that
// the end of the call names the sequence that was current at the fault.
struct SequenceRun {
  SetupDatabase& db;
  const EventBlock* context;
  SequenceFrame& frame;
  int32_t depth;
  Record* current;
  size_t index = 0;
  int32_t result = 0;
};

// The nearest earlier action that resolves, is a dialog action when
// dialogOnly, and is enabled now; the first index when none is.
size_t PreviousIndex(SequenceRun& run, const std::vector<uint64_t>& actions, bool dialogOnly) {
  for (size_t j = run.index; j-- > 0;) {
    Record* earlier = AsAction(run.db, actions[j]);
    if (!earlier || (dialogOnly && !IsRecordOf(earlier, rec::a201::kTag))) continue;
    if (IsActionEnabled(run.db, earlier)) return j;
  }
  return 0;
}

// The index of target after the current one, else before it; -1 when absent.
ptrdiff_t JumpIndex(const SequenceRun& run, const std::vector<uint64_t>& actions, uint64_t target) {
  for (size_t k = run.index + 1; k < actions.size(); ++k) {
    if (actions[k] == target) return static_cast<ptrdiff_t>(k);
  }
  for (size_t k = 0; k < run.index && k < actions.size(); ++k) {
    if (actions[k] == target) return static_cast<ptrdiff_t>(k);
  }
  return -1;
}

void RunLoop(SequenceRun& run) {
  const ActionHost& host = EngineHost();
  for (;;) {
    const std::vector<uint64_t>& actions = Get(*run.current, rec::aseq::Actions);
    if (run.index >= actions.size()) return;
    uint64_t reference = actions[run.index];
    Record* action = AsAction(run.db, reference);
    if (!action) {
      TraceFormat(kTraceDanglingAction, SequenceName(run.current), reference);
      ++run.index;
      continue;
    }
    if (action->type->tag == rec::a100::kTag && run.index + 1 < actions.size()) {
      *host.progressStep = kPreparationProgressUnits / static_cast<uint32_t>(actions.size() - run.index);
      if (host.resetProgress) host.resetProgress();
    }
    uint64_t target = 0;
    int32_t r = ExecuteAction(&run.db, action, run.context, &target);
    switch (r) {
      case kActionDone:
      case kActionDoneAlso:
      case kActionNext:
        ++run.index;
        break;
      case kActionCancelled:
      case kActionAborted:
        TraceFormat(kTraceSequenceStopped, ActionTraceName(action).c_str(), r, SequenceName(run.current));
        run.result = r;
        return;
      case kActionTransfer: {
        Record* next = AsSequence(run.db, target);
        if (!next) {
          TraceFormat(kTraceDanglingTransfer, ActionTraceName(action).c_str(), SequenceName(run.current), target);
          run.result = kActionError;
          return;
        }
        TraceFormat(kTraceTransfer, SequenceName(run.current), run.depth, SequenceName(next));
        run.current = next;
        run.frame.sequence = next;
        run.index = 0;
        break;
      }
      case kActionPrevious:
      case kActionPreviousDialog:
        run.index = PreviousIndex(run, actions, r == kActionPreviousDialog);
        break;
      case kActionJump: {
        ptrdiff_t found = JumpIndex(run, actions, target);
        if (found < 0) {
          TraceFormat(kTraceDanglingJump, ActionTraceName(action).c_str(), static_cast<unsigned>(run.index));
          ++run.index;
        } else {
          run.index = static_cast<size_t>(found);
        }
        break;
      }
      default:  // 6 (terminate) and every failure
        TraceFormat(kTraceSequenceEnded, ActionTraceName(action).c_str(), r, SequenceName(run.current));
        run.result = 0;
        return;
    }
  }
}

void CloseFrameDialogs(const SequenceFrame& frame) {
  // A dialog that closes unregisters itself from the frame: walk a copy.
  std::vector<HWND> dialogs = frame.dialogs;
  for (HWND dialog : dialogs) SendMessageW(dialog, kMsgCloseRequest, 2, 0);
}

}  // namespace

int32_t RunActionSequence(SetupDatabase* db, Record* sequence, const EventBlock* context) {
  sequence = CastRecord(sequence, rec::aseq::kTag);
  if (!db || !sequence) return kActionError;
  const ActionHost& host = EngineHost();
  if (*host.sequenceDepth >= kSequenceDepthLimit) {
    TraceArgs(kTraceNestingLimit, SequenceName(sequence));
    if (host.reportInstallFailure) host.reportInstallFailure(kFailureAlwaysFatal, true);
    return kActionAborted;
  }

  SequenceFrame frame;
  frame.sequence = sequence;
  PushSequenceFrame(frame);
  int32_t depth = ++*host.sequenceDepth;
  TraceFormat(kTraceSequenceBegin, SequenceName(sequence), depth);

  SequenceRun run{*db, context, frame, depth, sequence};
  auto loop = [&run] { RunLoop(run); };
  if (!RunFaultGuarded(loop, SequenceFaultFilter)) {
    // The calls between this frame and the fault were abandoned without
    // ending: their sequence frames and depth counts are repaired here.
    run.result = kActionFault;
    CutSequenceFramesAbove(frame);
    *host.sequenceDepth = depth;
  }

  const wchar_t* name = SequenceName(run.current);
  TraceFormat(kTraceLoopEnd, name, depth, run.result);
  if (InnermostSequenceFrame() == &frame) {
    if (run.result != 0) {
      TraceFormat(kTraceClosingDialogs, name, run.result);
      CloseFrameDialogs(frame);
    }
    PopSequenceFrame(frame);
  } else {
    // Frames above this one belong to calls that no longer run (a fault that
    // an inner frame of another kind took): drop them with this one so that
    // the stack never keeps frames whose calls are gone.
    TraceFormat(kTraceFrameMismatch, name, depth);
    CutSequenceFramesAbove(frame);
    PopSequenceFrame(frame);
  }
  TraceFormat(kTraceSequenceEnd, name, depth, run.result);
  if (*host.sequenceDepth > 0) --*host.sequenceDepth;
  return run.result;
}

int32_t RunActionSequenceById(SetupDatabase& db, uint64_t id, const EventBlock* context) {
  return RunActionSequence(&db, AsSequence(db, id), context);
}

Record* FindSequenceByEvent(SetupDatabase& db, const std::vector<uint64_t>& sequences, uint32_t eventId) {
  for (uint64_t id : sequences) {
    Record* sequence = AsSequence(db, id);
    if (sequence && Get(*sequence, rec::aseq::EventId) == eventId) return sequence;
  }
  return nullptr;
}

}  // namespace vel
