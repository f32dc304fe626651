/*
 * Creates modeless and modal dialogs from templates in the resource container. Both entry points
 * go through LoadTemplate, which finds the localized template, checks it, copies it and sets the
 * mirroring bit in the copy. An empty copy means failure, and the error beside it goes to the
 * trace in place of a system error. The dialog manager runs only on a copy that passed all these
 * steps.
 */
#include "ui/dialog_template.h"

#include <cstring>

#include "containers/dialog_template_layout.h"
#include "containers/resource_container.h"
#include "containers/resource_localized.h"
#include "runtime/trace_log.h"
#include "ui/ui_host.h"

namespace vel {
namespace {

constexpr uint16_t kExtendedSignature = 0xFFFF;

// The copy is made in DWORD-aligned memory: the dialog manager reads the
// template in place.
struct LoadedTemplate {
  // Empty whenever error is set; both callers test this rather than the error.
  std::vector<uint8_t> bytes;
  const void* source = nullptr;  // for the trace
  DWORD error = 0;
};

LoadedTemplate LoadTemplate(uint16_t dialogId, uint32_t layout) {
  LoadedTemplate loaded;
  uint32_t size = 0;
  HMODULE module = nullptr;
  const uint8_t* data = LoadLocalizedData(kResourceDialog, dialogId, &size, &module);
  loaded.source = data;
  if (!data) {
    loaded.error = ERROR_RESOURCE_NAME_NOT_FOUND;
    return loaded;
  }
  // The dialog manager trusts every count and terminator of the template: a
  // template that reaches past its block is refused as if it were missing.
  if (!CheckDialogTemplate(data, size)) {
    loaded.error = ERROR_RESOURCE_DATA_NOT_FOUND;
    return loaded;
  }
  // Checked before copying, and copied before the layout is applied, so the resource itself is
  // never changed.
  loaded.bytes.assign(data, data + size);
  if (!ApplyDialogLayout(loaded.bytes, layout, UiRightToLeft())) {
    loaded.bytes.clear();
    loaded.error = ERROR_RESOURCE_DATA_NOT_FOUND;
  }
  return loaded;
}

HWND OwnerOrDefault(HWND owner) { return owner ? owner : UiDefaultOwner(); }

}  // namespace

bool ApplyDialogLayout(std::vector<uint8_t>& dialogTemplate, uint32_t layout, bool rightToLeft) {
  // 12 bytes reach the end of the later of the two positions, 8 + 4.
  if (dialogTemplate.size() < 12) return false;
  uint16_t signature;
  std::memcpy(&signature, dialogTemplate.data() + 2, sizeof(signature));
  // Bytes 2 and 3 hold the signature in an extended template, but the upper half of the style in a
  // plain one, whose extended style follows at 4.
  const size_t offset = signature == kExtendedSignature ? 8 : 4;
  uint32_t exStyle;
  std::memcpy(&exStyle, dialogTemplate.data() + offset, sizeof(exStyle));
  // Clearing comes first, so a mirror option wins when both are given. With kLayoutByLanguage
  // alone and a left-to-right language, the template's own bit stays as it is.
  if (layout & kLayoutNoMirror) exStyle &= ~static_cast<uint32_t>(WS_EX_LAYOUTRTL);
  if ((layout & kLayoutMirror) || ((layout & kLayoutByLanguage) && rightToLeft)) exStyle |= WS_EX_LAYOUTRTL;
  std::memcpy(dialogTemplate.data() + offset, &exStyle, sizeof(exStyle));
  return true;
}

HWND CreateModelessFromResource(uint16_t dialogId, DLGPROC procedure, uint32_t layout, HWND owner, LPARAM context) {
  LoadedTemplate loaded = LoadTemplate(dialogId, layout);
  HWND window = nullptr;
  DWORD error = loaded.error;
  if (!loaded.bytes.empty()) {
    // Keeps an older error code from being traced if creation fails without setting one.
    SetLastError(0);
    window = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                        reinterpret_cast<LPCDLGTEMPLATEW>(loaded.bytes.data()),
                                        OwnerOrDefault(owner), procedure, context);
    error = window ? 0 : GetLastError();
  }
  if (!window) TraceFormat(kTraceModelessDialogFailed, loaded.source, error);
  return window;
}

INT_PTR RunModalFromResource(uint16_t dialogId, DLGPROC procedure, uint32_t layout, HWND owner, LPARAM context) {
  LoadedTemplate loaded = LoadTemplate(dialogId, layout);
  // Stands for a failed load as well as for a failed call, so a dialog procedure should not end
  // its dialog with -1.
  INT_PTR result = -1;
  DWORD error = loaded.error;
  if (!loaded.bytes.empty()) {
    SetLastError(0);
    result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(loaded.bytes.data()),
                                     OwnerOrDefault(owner), procedure, context);
    error = result == -1 ? GetLastError() : 0;
  }
  if (result == -1) TraceFormat(kTraceModalDialogFailed, loaded.source, error);
  return result;
}

}  // namespace vel
