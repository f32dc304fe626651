// Lines and colour bands ("c014"): statics of the types 29 (solid), 30
// (horizontal gradient) and 31 (vertical gradient) are painted by the engine
// in the colours of their style entry; other statics are left to the system.
#include "ui/control_kit.h"
#include "ui/control_type_handlers.h"
#include "ui/gradient_fill.h"
#include "ui/ui_resources.h"

namespace vel {
namespace {

enum BandType : LONG_PTR { kBandSolid = 29, kBandHorizontal = 30, kBandVertical = 31 };

LONG_PTR BandTypeOf(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE) & SS_TYPEMASK; }

void PaintBand(const ControlContext& control, HDC dc, LONG_PTR type) {
  RECT rect;
  GetClientRect(control.window, &rect);
  const auto* attached = static_cast<const ControlStyleEntry*>(GetPropW(control.window, MAKEINTATOM(StyleEntryAtom())));
  const ControlStyleEntry* entry = MatchingStyleEntry(control, attached);
  if (!entry) {
    FillRect(dc, &rect, GetSysColorBrush(COLOR_APPWORKSPACE));
    return;
  }
  HBRUSH brush = StyleColourBrush(entry->backColour);
  if (type == kBandSolid) {
    FillRect(dc, &rect, brush);
    return;
  }
  // From the background colour to the text colour.
  FillGradient(dc, rect, type == kBandVertical, StyleColour(entry->backColour), StyleColour(entry->textColour), brush);
}

}  // namespace

bool ColourBandMessage(ControlContext& control, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
  const LONG_PTR type = BandTypeOf(control.window);
  if (type < kBandSolid || type > kBandVertical) return false;
  if (message == WM_ERASEBKGND) {
    *result = 1;  // the paint covers everything
    return true;
  }
  if (message == WM_PRINTCLIENT) {
    PaintBand(control, reinterpret_cast<HDC>(wParam), type);
    *result = 0;
    return true;
  }
  if (message != WM_PAINT) return false;
  PAINTSTRUCT paint;
  if (HDC dc = BeginPaint(control.window, &paint)) {
    PaintBand(control, dc, type);
    EndPaint(control.window, &paint);
  }
  *result = 0;
  return true;
}

}  // namespace vel
