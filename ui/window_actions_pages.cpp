// a200 (message box), a201 (run a page), a202 (close a page), a204 (About box).
#include "containers/localized_text.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "containers/resource_strings.h"
#include "engine/action_host.h"
#include "ui/builtin_dialogs.h"
#include "ui/control_binding.h"
#include "ui/dialog_messages.h"
#include "ui/message_box.h"
#include "ui/page_engine.h"
#include "ui/window_actions.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr uint32_t kEngineFailure = 0x80000000u;
constexpr uint32_t kWaitForPage = 0x1;

// Id 0 means no reference and gives null without a search, so callers handle an unset reference
// and a missing record alike.
Record* PageOf(const SetupDatabase& db, uint64_t id) { return id ? FindRecord(db, id, rec::dlg::kTag) : nullptr; }

// The first flag decides regardless of the answer. With only 0x20000 set, IDCANCEL and IDABORT
// fail while IDNO does not.
bool AnswerFails(uint32_t flags, int answer) {
  if (flags & kMessageAnswerFails) return true;
  return (flags & kMessageCancelFails) && (answer == IDCANCEL || answer == IDABORT);
}

}  // namespace

int32_t ExecuteMessageAction(Record& action, SetupDatabase& db, const EventBlock* context) {
  // The box receives this string as an address in an integer, so the string must outlive the
  // ShowMessageBox call.
  std::wstring text = ExpandToString(db, LocalizedTextFor(Get(action, rec::a000::Description), RunLanguage()));
  const uint32_t style = Get(action, rec::a200::MessageStyle) & kMessageBoxWinStyleMask;
  const uint32_t given = Get(action, rec::a200::Timeout);
  const DWORD timeout = given ? given : MessageBoxTimeout();
  // Expanded here already: the box shows the text as it stands.
  const int answer = ShowMessageBox(ContextOwner(context), style | kMessageBoxLiteral, Get(action, rec::a200::DefaultResult),
                                    timeout, reinterpret_cast<uintptr_t>(text.c_str()));
  if (AnswerFails(Get(action, rec::a000::ActionFlags), answer)) {
    const ActionHost& host = EngineHost();
    // The action is cancelled only if the hook is set and returns true. Otherwise control falls
    // through, and a failing answer is mapped like any other.
    if (host.reportInstallFailure && host.reportInstallFailure(kEngineFailure, false)) return kActionCancelled;
  }
  return MapPageResult(answer);
}

int32_t ExecuteRunPage(Record& action, SetupDatabase& db, const EventBlock* context) {
  Record* page = PageOf(db, Get(action, rec::a201::PageRef));
  if (!page) return kActionError;
  const bool wait = (Get(action, rec::a201::WaitFlags) & kWaitForPage) != 0;
  return MapPageResult(RunPage(*page, db, ContextOwner(context), wait));
}

int32_t ExecuteTerminatePage(Record& action, SetupDatabase& db, const EventBlock*) {
  Record* page = PageOf(db, Get(action, rec::a202::PageRef));
  if (!page) return kActionError;
  HWND window = RecordWindow(*page);
  // A record whose window is gone counts as already closed, which is success and not an error.
  if (!window || !IsWindow(window)) return kActionDone;
  // SendMessageW returns only after the window has handled the request, so the test that follows
  // sees its outcome. A posted message would be tested too early.
  SendMessageW(window, kMsgCloseRequest, static_cast<WPARAM>(Get(action, rec::a202::ButtonId)), 0);
  // A control that refused the validation keeps the page open.
  if (RecordWindow(*page) == window && IsWindow(window)) return kActionDone;
  // The closing id is read from the page record, since the window that was asked to close can no
  // longer be queried.
  return MapPageResult(DialogFields(*page).closingId);
}

int32_t ExecuteAboutAction(Record&, SetupDatabase&, const EventBlock* context) {
  ShowAboutBox(ContextOwner(context));
  return kActionDone;
}

}  // namespace vel
