// a212: the folder browser and the open and save dialogs, each filling a
// symbol with the user's choice.
#include <windows.h>

#include <commdlg.h>

#include <string>
#include <vector>

#include "containers/localized_text.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "containers/resource_strings.h"
#include "engine/action_enabled.h"
#include "runtime/char_class.h"
#include "runtime/os_version.h"
#include "ui/builtin_dialogs.h"
#include "ui/ui_host.h"
#include "ui/window_actions.h"
#include "variables/symbols.h"
#include "variables/system_facts.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr wchar_t kFilterSeparator = 0x1F;
// The structure as Windows versions before 2000 knew it: Server Core has
// no Explorer-style dialog, only the old one with a hook procedure.
constexpr DWORD kOldFileDialogSize = 136;

bool EqualsAsciiNoCase(std::wstring_view a, std::wstring_view b) {
  // Equal lengths are required first, which keeps index i valid in both strings.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  return true;
}

// The value of the symbol that a212 fills: its own, or with indirection
// that of the symbol whose name it holds.
std::wstring CurrentValue(SetupDatabase& db, const std::wstring& name, bool indirect) {
  // With indirection two lookups are made: if symbol A holds the text B, the first expands <A> to
  // B and the second expands <B>. An empty name stops before the second one and yields an empty
  // value.
  std::wstring target = indirect ? ExpandToString(db, L"<" + name + L">") : name;
  if (target.empty()) return {};
  return ExpandToString(db, L"<" + target + L">");
}

std::wstring Localized(const LocalizedText& text) { return LocalizedTextFor(text, RunLanguage()); }

// Handles nothing and returns 0, which leaves each message to the dialog's default processing.
UINT_PTR CALLBACK OldDialogHook(HWND, UINT, WPARAM, LPARAM) { return 0; }

bool RunFileDialog(HWND owner, int32_t kind, uint32_t flags, const std::wstring& filter, const std::wstring& title,
                   std::wstring& value) {
  std::vector<wchar_t> file(kFolderBrowserCells, L'\0');
  // copy adds no terminator; the zero-filled buffer supplies it. Stopping one cell short keeps the
  // last cell NUL, so an overlong value is cut rather than left unterminated.
  value.copy(file.data(), file.size() - 1);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
  dialog.Flags = flags | kFileDialogFixedFlags;
  // Clearing OFN_EXPLORER alone would not bring up the old dialog; Windows uses that style when a
  // hook is enabled without the flag. This is why a hook that does nothing is installed.
  if (IsServerCoreEdition(CurrentSystemFacts().editionCode)) {
    dialog.lStructSize = kOldFileDialogSize;
    dialog.Flags = (dialog.Flags & ~static_cast<DWORD>(OFN_EXPLORER)) | OFN_ENABLEHOOK;
    dialog.lpfnHook = OldDialogHook;
  }
  const BOOL chosen = kind == kDialogKindOpenFile ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog);
  // Cancelling and a dialog error both end here, with value left as it was.
  if (!chosen) return false;
  value = file.data();
  return true;
}

}  // namespace

std::wstring FolderWithSubfolder(const std::wstring& chosen, const std::wstring& subfolder) {
  if (subfolder.empty()) return chosen;
  std::wstring_view last = chosen;
  size_t cut = last.find_last_of(L"\\/");
  if (cut != std::wstring_view::npos) last.remove_prefix(cut + 1);
  if (EqualsAsciiNoCase(last, subfolder)) return chosen;
  if (!chosen.empty() && !IsPathSeparator(chosen.back())) return chosen + L"\\" + subfolder;
  return chosen + subfolder;
}

std::wstring FileDialogFilter(const std::wstring& text) {
  // The result holds embedded NULs, so its length matters: copying it through c_str() would keep
  // only the first entry. An empty text still yields two NULs, which is an empty list.
  std::wstring filter = text;
  for (wchar_t& c : filter)
    if (c == kFilterSeparator) c = L'\0';
  // The list ends with two NULs: the string's own terminator is the second.
  filter.push_back(L'\0');
  return filter;
}

int32_t ExecuteStandardDialog(Record& action, SetupDatabase& db, const EventBlock* context) {
  // Leaves before any lookup, so the symbol keeps its value.
  if (UiQuietLevel() != 0) return kActionDone;
  const bool indirect = (Get(action, rec::a000::ActionFlags) & kActionIndirect) != 0;
  const std::wstring& symbol = Get(action, rec::a212::SymbolName);
  std::wstring value = CurrentValue(db, symbol, indirect);
  // Kept unexpanded because the kinds differ: the folder browser expands it as a prompt, while the
  // file dialogs take it as a filter as it stands.
  const std::wstring text = Localized(Get(action, rec::a212::FilterOrPrompt));
  const std::wstring title = ExpandToString(db, Localized(Get(action, rec::a000::Description)));
  HWND owner = ContextOwner(context);
  const int32_t kind = Get(action, rec::a212::DialogKind);
  if (kind == kDialogKindFolder) {
    const std::wstring prompt = text.empty() ? title : ExpandToString(db, text);
    std::wstring chosen;
    // Returning here skips SetSymbolValue, so a cancelled dialog does not overwrite the symbol.
    if (ShowFolderBrowser(owner, prompt.c_str(), value.c_str(), chosen) != IDOK) return kActionFault;
    value = FolderWithSubfolder(chosen, ExpandToString(db, Localized(Get(action, rec::a212::Subfolder))));
  } else if (kind == kDialogKindOpenFile || kind == kDialogKindSaveFile) {
    if (!owner) owner = UiDefaultOwner();
    // The temporary filter string lives until the whole call has finished, so the pointer that
    // RunFileDialog stores in the dialog structure stays valid while the dialog is up.
    if (!RunFileDialog(owner, kind, Get(action, rec::a212::FileDialogFlags), FileDialogFilter(text), title, value))
      return kActionFault;
  } else {
    return kActionFault;
  }
  // Takes the original name together with the indirection flag, not the target that CurrentValue
  // worked out for reading.
  SetSymbolValue(db, symbol, value, indirect);
  return kActionDone;
}

}  // namespace vel
