/*
 * Prepares an INI or environment item, then decides whether it is to be written and with what
 * text. The caller runs PrepareSysItem, puts the text it found into context.current and calls
 * CaptureAndDecide, which leaves the result in context.newText. Preparing must come first, because
 * it empties both context texts and computes ExpandedValue.
 */
#include "items/ini_environment_values.h"

#include "containers/localized_text.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "items/item_actions.h"
#include "items/items_host.h"
#include "items/registry_value_rules.h"
#include "variables/text_expand.h"
#include "variables/variables_host.h"

namespace vel::sysvalue {
namespace {

std::unique_ptr<ItemRuntime> MakeSysValueRuntime() { return std::make_unique<SysValueRuntime>(); }

void Truncate(std::wstring& text) {
  if (text.size() > kSysTextChars) text.resize(kSysTextChars);
}

}  // namespace

DWORD RegisterSysValueRuntime() {
  DWORD error = SetItemRuntimeFactory(rec::iniv::kTag, MakeSysValueRuntime);
  DWORD second = SetItemRuntimeFactory(rec::evar::kTag, MakeSysValueRuntime);
  return error ? error : second;
}

SysValueRuntime& SysFields(Record& item) { return ItemFieldsAs<SysValueRuntime>(item); }

bool SkippedByKeepMarked(const Record& item) {
  return (Get(item, rec::insi::ItemFlags) & kItemKeepMarked) != 0 && HostKeepMarkedItems() != 0;
}

void PrepareSysItem(SetupDatabase& db, Record& item, SysContext& context) {
  uint32_t flags = Get(item, rec::sysx::SysFlags);
  // The flag is kept in the record so that ItemName is expanded once; a second pass could expand
  // text that came out of the first.
  if (!(flags & kSysLocalized)) {
    LANGID language = HostUiLanguage();
    ResolveLocalizedText(Mutable(item, rec::sysx::ItemName), language);
    ResolveLocalizedText(Mutable(item, rec::sysx::ValueText), language);
    ExpandInPlace(db, Mutable(item, rec::sysx::ItemName).defaultText);
    Set(item, rec::sysx::SysFlags, flags | kSysLocalized);
  }
  SysValueRuntime& fields = SysFields(item);
  fields.ExpandedValue = ExpandToString(db, Get(item, rec::sysx::ValueText).defaultText);
  Truncate(fields.ExpandedValue);
  context.current.clear();
  context.newText.clear();
}

bool CaptureAndDecide(SysContext& context, Record& item) {
  SysValueRuntime& fields = SysFields(item);
  Truncate(context.current);
  fields.PreviousValue = context.current;
  uint32_t flags = Get(item, rec::sysx::SysFlags);
  // Saved once only; otherwise a later pass would replace the first text found with one already
  // changed.
  if (Get(item, rec::insi::RemoveAction) == -4 && !(flags & kSysPreInstallSaved)) {
    Set(item, rec::sysx::PreInstallValue, context.current);
    flags |= kSysPreInstallSaved;
    Set(item, rec::sysx::SysFlags, flags);
  }
  int32_t code = fields.RequestedAction;
  // Code 0 fails in both directions; when removing, -4 passes and 1 does not.
  if (context.installing ? code <= 0 : code >= 0) return false;
  // Null means that nothing was saved, as distinct from a saved empty text.
  const std::wstring* preInstall = (flags & kSysPreInstallSaved) ? &Get(item, rec::sysx::PreInstallValue) : nullptr;
  wchar_t separator = static_cast<wchar_t>(Get(item, rec::sysx::ListSeparator));
  if (!ComputeNewValue(code, context.current, fields.ExpandedValue, separator, preInstall, context.newText)) {
    return false;
  }
  Truncate(context.newText);
  // Noted before the caller writes, so that a rollback also visits an item whose write failed.
  if (context.action) NoteItemChanged(*context.action, item);
  context.changed = true;
  return true;
}

}  // namespace vel::sysvalue
