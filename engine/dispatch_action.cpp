/*
 * Runs a single action: it tests whether the action is enabled, asks its question, shows its
 * status text and then calls the Execute slot of its type or treats it as a control action. The
 * result code tells the caller how to go on, and for a transfer or jump the target id travels
 * beside it. Actions with an Execute slot are also journaled and move the progress display;
 * control actions return before those steps.
 */
#include "engine/dispatch_action.h"

#include <string>

#include "containers/localized_text.h"
#include "containers/record_types.h"
#include "containers/resource_strings.h"
#include "engine/action_enabled.h"
#include "engine/action_handlers.h"
#include "engine/action_host.h"
#include "engine/sequence_runner.h"
#include "runtime/trace_log.h"
#include "variables/text_expand.h"

namespace vel {

namespace {

constexpr UINT kYesNoQuestion = MB_YESNO | MB_ICONQUESTION;
// The question is expanded here; the message box must not format it again.
constexpr UINT kTextIsFinal = 0x20000000;

// Asks the action's Question; a quiet run shows no box (the message box honours
// the quiet level) and takes Yes.
bool QuestionAnsweredYes(SetupDatabase& db, const Record& action, const EventBlock* context) {
  // The string has to outlive the call below, which receives only a pointer to its text.
  std::wstring question = ExpandToString(db, LocalizedTextFor(Get(action, rec::a000::Question), RunLanguage()));
  int answer = ShowHostMessageBox(ContextOwner(context), kYesNoQuestion | kTextIsFinal, IDYES,
                                  reinterpret_cast<uintptr_t>(question.c_str()));
  // In a quiet run the returned answer does not count. Without a message box hook the default
  // IDYES comes back, so the action runs then too.
  return HostQuietLevel() != 0 || answer == IDYES;
}

std::wstring StatusText(SetupDatabase& db, const Record& action) {
  std::wstring text = LocalizedTextFor(Get(action, rec::a000::Description), RunLanguage());
  uint32_t id = Get(action, rec::a000::DescriptionId);
  // The id is used only when the description is empty. The range test protects the 16-bit cast,
  // which would turn 0x10005 into string 5.
  if (text.empty() && id != 0 && id < 0x10000) text = LoadRunString(static_cast<uint16_t>(id));
  return ExpandToString(db, text);
}

int32_t RunControlAction(SetupDatabase& db, Record& action, const EventBlock* context, uint64_t* target) {
  uint32_t tag = action.type->tag;
  if (tag == rec::a001::kTag) {
    // A Target that yields no sequence record gives kActionError; otherwise the nested sequence's
    // result becomes the result of this action.
    Record* sequence = CastRecord(FindRecord(db, Get(action, rec::a001::Target)), rec::aseq::kTag);
    return sequence ? RunActionSequence(&db, sequence, context) : kActionError;
  }
  if (tag == rec::a002::kTag) {
    *target = Get(action, rec::a002::Target);
    // Nothing is run here: the caller has to continue at the id left in target.
    return kActionTransfer;
  }
  if (tag == rec::a006::kTag) {
    *target = Get(action, rec::a006::Target);
    return kActionJump;
  }
  if (tag == rec::a003::kTag) return kActionPrevious;
  if (tag == rec::a004::kTag) return kActionTerminate;
  return kActionNext;  // "a000", and types with neither handlers nor a control meaning
}

}  // namespace

int32_t ExecuteAction(SetupDatabase* db, Record* action, const EventBlock* context, uint64_t* target) {
  // Stands in for a null target, so the code below can write through the pointer without a test.
  uint64_t ignored = 0;
  if (!target) target = &ignored;
  *target = 0;
  if (!db || !IsRecordOf(action, rec::a000::kTag)) return kActionError;
  std::wstring name = ActionTraceName(action);
  // Tested before the question, so the user is not asked about an action that would not run
  // anyway.
  if (!IsActionEnabled(*db, action)) {
    TraceArgs(kTraceActionDisabled, name.c_str());
    return kActionNext;
  }
  uint32_t flags = Get(*action, rec::a000::ActionFlags);
  if ((flags & kActionAskFirst) && !QuestionAnsweredYes(*db, *action, context)) {
    TraceArgs(kTraceQuestionDeclined, name.c_str());
    return kActionNext;
  }
  std::wstring status = StatusText(*db, *action);
  TraceFormat(kTraceActionDescription, name.c_str(), status.c_str());
  const ActionHost& host = EngineHost();
  // The silent flag holds back the status text and the progress step, but not the traces or the
  // journal entry.
  if (!(flags & kActionSilent) && host.setStatusText) host.setStatusText(status.c_str());

  const ActionHandlerTable* handlers = HandlersOf(*action);
  // A table with only Commit or Rollback set also ends up here, and its action then gets no
  // journal entry from this function.
  if (!handlers || !handlers->Execute) return RunControlAction(*db, *action, context, target);
  int32_t result = handlers->Execute(*action, *db, context);
  TraceFormat(kTraceActionResult, name.c_str(), result);
  if (host.journalAppend) host.journalAppend(*db, *action, context, result);
  // Uses the flags read before Execute ran, but the step size as it stands now.
  if (!(flags & kActionSilent) && host.stepProgress) host.stepProgress(static_cast<int32_t>(*host.progressStep));
  return result;
}

}  // namespace vel
