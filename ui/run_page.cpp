#include "ui/page_engine.h"

#include <memory>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/sequence_frames.h"
#include "runtime/fault_frame.h"
#include "runtime/runtime_message.h"
#include "ui/control_binding.h"
#include "ui/dialog_messages.h"
#include "ui/dialog_template.h"
#include "ui/ui_host.h"

namespace vel {
namespace {

constexpr uint32_t kExitFatal = static_cast<uint32_t>(-1);

// The engine's loop: until the page clears its running flag or the run is
// told to quit. A failing WaitMessage ends the page with -1.
void WaitForPage(DialogRecordFields& fields) {
  while (fields.running && !UiQuitRequested()) {
    if (UiPumpCounted() != 0) continue;
    if (!fields.running || UiQuitRequested()) break;
    if (!WaitMessage()) {
      fields.running = false;
      fields.closingId = -1;
    }
  }
}

int32_t WaitGuarded(DialogRecordFields& fields, HWND owner) {
  auto body = [&fields] { WaitForPage(fields); };
  if (RunFaultGuarded(body, UiFaultFilter)) return fields.closingId;
  if (owner) EnableWindow(owner, TRUE);
  ReportFatal(L"Runtime error - terminating.\r\n");
  UiSetExitCode(kExitFatal);
  UiRequestQuit();
  fields.running = false;
  return -1;
}

}  // namespace

int32_t RunPage(Record& page, SetupDatabase& db, HWND owner, bool wait) {
  if (!IsRecordOf(&page, rec::dlg::kTag)) return -1;
  DialogRecordFields& fields = DialogFields(page);
  if (fields.window && IsWindow(fields.window)) return -1;
  fields.running = wait;
  fields.closingId = 0;

  auto context = std::make_unique<PageContext>();
  context->kind = kPageContextKind;
  context->typeTag = page.type->tag;
  context->db = &db;
  context->page = &page;
  PageContext* raw = context.get();
  const uint16_t dialogId = static_cast<uint16_t>(Get(page, rec::dlg::DialogId));
  // By language: a right-to-left run mirrors every page.
  HWND window = CreateModelessFromResource(dialogId, PageProc, kLayoutByLanguage, owner, reinterpret_cast<LPARAM>(raw));
  if (!window) {
    // The context is attached in WM_INITDIALOG, which a dialog that could
    // not be made never got: it is still ours.
    fields.running = false;
    return -1;
  }
  context.release();  // the window owns it from now on (freed in WM_NCDESTROY)
  ShowWindow(window, SW_SHOW);
  if (!wait) {
    raw->registered = RegisterFrameDialog(window);
    return 0;
  }
  HWND disabled = GetWindow(window, GW_OWNER);
  if (disabled) EnableWindow(disabled, FALSE);
  int32_t result = WaitGuarded(fields, disabled);
  if (disabled) {
    EnableWindow(disabled, TRUE);
    SetActiveWindow(disabled);
  }
  return result;
}

int32_t MapPageResult(int32_t buttonId) {
  switch (buttonId) {
    case kButtonBack:
      return 5;
    case IDRETRY:
    case IDTRYAGAIN:
      return 4;
    case IDCANCEL:
    case IDABORT:
    case IDNO:
      return 6;
    case -1:
      return -2;
    default:
      return 0;
  }
}

}  // namespace vel
