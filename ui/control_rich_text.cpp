// Rich-text viewers ("c016"): once the page is ready the viewer is set up and
// shows its text resource; links open with the shell; message 0x8083 hands
// the whole text to another program.
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "ui/control_type_handlers.h"
#include "ui/dialog_messages.h"
#include "ui/rich_text_viewer.h"

namespace vel {

bool RichTextMessage(ControlContext& control, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case kMsgAllAttached: {
      PrepareRichTextViewer(control.window);
      const auto recordId = static_cast<uint16_t>(Get(*control.record, rec::c016::TextResourceId));
      LoadRichText(control.window, RichTextResourceId(control.window, recordId));
      return false;
    }
    case kMsgForwardNotify: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header || header->code != EN_LINK) return false;
      *result = OnRichTextLink(control.window, *reinterpret_cast<const ENLINK*>(lParam));
      return true;
    }
    case kMsgRichTextExport:
      ExportRichText(control.window, reinterpret_cast<const wchar_t*>(lParam));
      *result = 1;
      return true;
    default:
      return false;
  }
}

}  // namespace vel
