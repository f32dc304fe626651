/*
 * Applies the product's registry keys and values on install, takes them away on removal and undoes
 * both on rollback. Key paths come from symbols first, through ResolveKeyPaths; its final sort is
 * what lets removal reach subkeys before their parents. Installing walks keys then values,
 * removing walks values then keys. Each value visit records the earlier text, type, raw data and
 * topmost missing key in its run-time fields and notes the item in the action's changed list.
 * RollbackRegistry reads that list backwards, so the capture has to come before the write. The
 * view found for a key is stored in ResolvedView and reused by later steps.
 */
#include "items/registry_items.h"

#include <algorithm>
#include <memory>

#include "containers/localized_text.h"
#include "engine/cancel_query.h"
#include "engine/product_records.h"
#include "items/item_actions.h"
#include "items/items_host.h"
#include "items/registry_keys.h"
#include "items/registry_value_rules.h"
#include "items/registry_values.h"
#include "runtime/string_compare.h"
#include "runtime/trace_log.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"
#include "variables/variables_host.h"

namespace vel {
namespace {

// One value action run: the action whose ChangedItems collect the values
// written, and its direction.
struct SysContext {
  Record* action = nullptr;
  bool installing = true;
};

// Without a product record the answer is false and the classes root is not redirected.
bool ClassesRootPerUser(const SetupDatabase& db) {
  const Record* product = ProductRecord(db);
  return product && (Get(*product, rec::inst::PerUserMask) & kPerUserClassesRoot) != 0;
}

// Longer text is cut without an error: 5000 characters become the first 4095.
std::wstring Cut(std::wstring text) {
  if (text.size() > kSysTextChars) text.resize(kSysTextChars);
  return text;
}

// A null result means the value has no key record; both callers then skip the value.
Record* KeyOf(SetupDatabase& db, const Record& value) {
  return FindRecord(db, Get(value, rec::regv::KeyRef), rec::regk::kTag);
}

// The reference points into the record, so it changes when ApplyValue stores a chosen name; code
// that needs a stable name copies it.
const std::wstring& ValueName(const Record& value) { return Get(value, rec::sysx::ItemName).defaultText; }

// At the first use: the texts for the UI language, the name expanded in
// place. Then the value text expanded.
void PrepareValueItem(SetupDatabase& db, Record& value, RegistryValueRuntime& fields) {
  uint32_t flags = Get(value, rec::sysx::SysFlags);
  // The flag guards against a second pass: the name is overwritten by its own expansion, and
  // expanding the result again could alter text that merely looks like a reference.
  if (!(flags & kSysLocalized)) {
    LANGID language = HostUiLanguage();
    ResolveLocalizedText(Mutable(value, rec::sysx::ItemName), language);
    ResolveLocalizedText(Mutable(value, rec::sysx::ValueText), language);
    std::wstring& name = Mutable(value, rec::sysx::ItemName).defaultText;
    name = ExpandToString(db, name);
    Set(value, rec::sysx::SysFlags, flags | kSysLocalized);
  }
  // Unlike the name, the value text stays unexpanded in the record, so each visit expands it anew
  // with the variables' current values.
  const std::wstring& text = LocalizedTextFor(Get(value, rec::sysx::ValueText), HostUiLanguage());
  fields.ExpandedValue = Cut(ExpandToString(db, text));
  // The test needs the text before expansion, because afterwards the references that reveal a
  // hidden variable are gone.
  fields.Hidden = RefersToHiddenSymbol(db, text);
}

// The value step; false when a failure stops the visit.
bool ApplyValue(SetupDatabase& db, Record& value, SysContext& context) {
  // Marked items leave before anything is captured or noted, so rollback has nothing to undo for
  // them.
  if ((Get(value, rec::insi::ItemFlags) & kItemKeepMarked) && HostKeepMarkedItems() != 0) return true;
  RegistryValueRuntime& fields = RegistryValueFields(value);
  PrepareValueItem(db, value, fields);
  Record* key = KeyOf(db, value);
  if (!key) return true;
  const std::wstring keyPath = Get(*key, rec::regk::KeyPath);
  const int32_t view = Get(*key, rec::regk::RegistryView);
  const int32_t requested = fields.RequestedAction;

  // A pattern is replaced by a concrete name in the record itself, so the read, the write and a
  // later rollback address the same value. If the key cannot be opened, the choice is made with an
  // empty handle.
  if (requested == 1 && IsValueNamePattern(ValueName(value))) {
    UniqueKey open;
    OpenRegKey(keyPath, L"", view, KEY_READ, open, nullptr);
    Mutable(value, rec::sysx::ItemName).defaultText = ChooseValueName(open.get(), ValueName(value));
  }
  const std::wstring name = ValueName(value);

  // One cell more than the 4095 characters kept; the end pointer passed below is that last cell.
  std::vector<wchar_t> current(kSysTextChars + 1);
  DWORD type = 0;
  int32_t reported = Get(*key, rec::regk::ResolvedView);
  int found = ReadValueText(keyPath, name, view, 0, current.data(), current.data() + kSysTextChars, &type, &reported,
                            &fields.PreviousData);
  // The write and the rollback go to this view, so they hit the place where the old value was
  // looked up.
  Set(*key, rec::regk::ResolvedView, reported);
  // Provisional: the steps below replace it when the value takes no part, fails or ends up
  // deleted.
  SetInstallState(value, found ? kItemInstalledReplaced : kItemInstalledNew);
  fields.PreviousType = found ? type : 0;
  uint32_t flags = Get(value, rec::sysx::SysFlags);
  // Before the saved flag is set, the type is refreshed on each visit; once set, the type stays
  // frozen together with the text, and action -4 can restore the pair.
  if (!(flags & kSysPreInstallSaved)) Set(value, rec::regv::PreInstallType, fields.PreviousType);

  // Capture and decide.
  fields.PreviousValue = current.data();
  // Only a value whose removal is to restore the old content (-4) saves its text, and only once: a
  // later visit would otherwise store the setup's own text as the original.
  if (Get(value, rec::insi::RemoveAction) == -4 && !(flags & kSysPreInstallSaved)) {
    Set(value, rec::sysx::PreInstallValue, fields.PreviousValue);
    flags |= kSysPreInstallSaved;
    Set(value, rec::sysx::SysFlags, flags);
  }
  // Positive actions belong to installing and negative ones to removing; 0 takes part in neither.
  // The capture above has run in either case.
  bool takesPart = context.installing ? requested > 0 : requested < 0;
  std::wstring newText;
  // Taken after the text was saved above, so a first visit already sees it; null when nothing was
  // saved.
  const std::wstring* preInstall = (flags & kSysPreInstallSaved) ? &Get(value, rec::sysx::PreInstallValue) : nullptr;
  if (takesPart) {
    // The computation may still decline, in which case the value counts as kept and nothing is
    // written.
    takesPart = ComputeNewValue(requested, fields.PreviousValue, fields.ExpandedValue,
                                static_cast<wchar_t>(Get(value, rec::sysx::ListSeparator)), preInstall, newText);
  }
  if (!takesPart) {
    SetInstallState(value, kItemKeptExisting);
    return true;
  }
  newText = Cut(std::move(newText));
  // Noted before the write, so a write that fails is rolled back as well; the earlier state is
  // already captured at this point.
  NoteItemChanged(*context.action, value);

  DWORD writeType = Get(value, rec::regv::ValueType);
  bool write = requested > 0;
  // Restoring uses the type saved with the old text. A saved type of 0 means there was no value
  // before, so write becomes false and nothing is put back.
  if (requested == -4) {
    writeType = Get(value, rec::regv::PreInstallType);
    write = writeType != 0;
  }
  // A write creates its key when missing: the rollback takes away what it made.
  fields.CreatedKeyFrom = write ? FirstMissingKey(keyPath, view) : std::wstring();
  if (!WriteValueText(keyPath, name, newText, Get(*key, rec::regk::ResolvedView), writeType, write, nullptr,
                      fields.Hidden)) {
    SetInstallState(value, kItemFailed);
    // A true answer from ReportItemFailure stops the visit; a false one leaves the item failed and
    // goes on to the next value.
    return !ReportItemFailure(kFailureClassRegistry);
  }
  // A removal that leaves some text, such as the rest of a list, keeps the state set after the
  // read.
  if (!write && newText.empty()) SetInstallState(value, kItemNotInstalled);
  return true;
}

// ForEachRecord hands back the record whose visit returned false, so null means the visit ran to
// the end.
bool VisitValues(SetupDatabase& db, Record& action, bool installing) {
  SysContext context{&action, installing};
  Record* stopped =
      ForEachRecord(db, rec::regv::kTag, [&](Record& value) { return ApplyValue(db, value, context); });
  return stopped == nullptr;
}

// False when a failure stops the action.
bool InstallKey(Record& action, Record& key) {
  if (!ItemSelected(key, ItemDirection::kInstall, true)) return true;
  const std::wstring& path = Get(key, rec::regk::KeyPath);
  const int32_t view = Get(key, rec::regk::RegistryView);
  std::wstring& createdFrom = ItemFieldsAs<RegistryKeyRuntime>(key).CreatedFrom;
  // Has to run before the creation, since afterwards nothing is missing. With only HKLM\A present,
  // the path HKLM\A\B\C gives HKLM\A\B.
  createdFrom = FirstMissingKey(path, view);
  UniqueKey open;
  DWORD disposition = 0;
  int32_t reported = Get(key, rec::regk::ResolvedView);
  DWORD error = CreateRegKey(path, L"", view, KEY_READ | KEY_WRITE, open, &disposition, &reported);
  Set(key, rec::regk::ResolvedView, reported);
  if (error != 0) {
    SetInstallState(key, kItemFailed);
    TraceFormat(kTraceKeyFailed, path.c_str(), view, error);
    return !ReportItemFailure(kFailureClassRegistry);
  }
  SetInstallState(key, disposition == REG_CREATED_NEW_KEY ? kItemInstalledNew : kItemKeptExisting);
  // The key was there after all, so rollback must not take it away.
  if (disposition != REG_CREATED_NEW_KEY) createdFrom.clear();
  // An empty path also results when FirstMissingKey could not tell what was missing; the key is
  // then not noted and rollback leaves it alone.
  if (!createdFrom.empty()) NoteItemChanged(action, key);
  int32_t requested = RequestedAction(key);
  if (requested >= 1 && requested <= 5) TraceFormat(kTraceKeyReady, path.c_str(), reported);
  return true;
}

bool RemoveKey(Record& key) {
  if (!ItemSelected(key, ItemDirection::kRemove, true)) return true;
  const std::wstring& path = Get(key, rec::regk::KeyPath);
  const int32_t view = Get(key, rec::regk::RegistryView);
  UniqueKey open;
  int32_t reported = Get(key, rec::regk::ResolvedView);
  DWORD error = OpenRegKey(path, L"", view, KEY_ALL_ACCESS | DELETE, open, &reported);
  Set(key, rec::regk::ResolvedView, reported);
  // A key already gone counts as removed, not as a failure.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    SetInstallState(key, kItemNotInstalled);
    return true;
  }
  if (error != 0) {
    TraceFormat(kTraceKeyFailed, path.c_str(), view, error);
    return !ReportItemFailure(kFailureClassRegistry);
  }
  // The action says how much is cleared first: -3 subkeys and values, -2 values only, -1 nothing.
  // Other actions leave the key as it is.
  switch (RequestedAction(key)) {
    case -3:
      DeleteAllSubkeys(open.get(), reported);
      DeleteAllValues(open.get());
      break;
    case -2:
      DeleteAllValues(open.get());
      break;
    case -1:
      break;
    default:
      return true;
  }
  // Whatever was cleared, the key goes only when it is empty now. Its parents are not touched
  // here; RemoveRegistry reaches those with their own record later.
  if (DeleteKeyIfEmpty(open, path, reported, false)) {
    SetInstallState(key, kItemNotInstalled);
    TraceFormat(kTraceKeyDeleted, path.c_str(), reported);
  }
  return true;
}

// Keys the run created go again once empty; a key that gained anything else
// meanwhile stays.
void RollbackKey(Record& key) {
  std::wstring& createdFrom = ItemFieldsAs<RegistryKeyRuntime>(key).CreatedFrom;
  DeleteCreatedKeys(Get(key, rec::regk::KeyPath), createdFrom, Get(key, rec::regk::ResolvedView));
  createdFrom.clear();
  SetInstallState(key, kItemNotInstalled);
}

void RollbackValue(SetupDatabase& db, Record& value) {
  Record* key = KeyOf(db, value);
  if (!key) return;
  RegistryValueRuntime& fields = RegistryValueFields(value);
  const std::wstring& path = Get(*key, rec::regk::KeyPath);
  const int32_t view = Get(*key, rec::regk::ResolvedView);
  // The raw data goes back with its stored type instead of being rebuilt from text; type 0 means
  // there was no value, so the one written is deleted.
  if (fields.PreviousType != 0) {
    WriteValueData(path, ValueName(value), fields.PreviousType, fields.PreviousData, fields.PreviousValue, view,
                   nullptr, fields.Hidden);
  } else {
    WriteValueText(path, ValueName(value), L"", view, 0, false, nullptr, fields.Hidden);
  }
  // Follows the value's own undoing, because a key that still holds the value is not empty and
  // would stay.
  DeleteCreatedKeys(path, fields.CreatedKeyFrom, view);
  fields.CreatedKeyFrom.clear();
  SetInstallState(value, kItemNotInstalled);
}

std::unique_ptr<ItemRuntime> MakeValueRuntime() { return std::make_unique<RegistryValueRuntime>(); }
std::unique_ptr<ItemRuntime> MakeKeyRuntime() { return std::make_unique<RegistryKeyRuntime>(); }

constexpr ActionHandlerTable kInstallRegistryHandlers{ExecuteInstallRegistry, nullptr, RollbackRegistry, nullptr};
constexpr ActionHandlerTable kRemoveRegistryHandlers{ExecuteRemoveRegistry, nullptr, RollbackRegistry, nullptr};
const ActionBinding kRegistryBindings[] = {
    {MakeTag("a119"), &kInstallRegistryHandlers},
    {MakeTag("a120"), &kRemoveRegistryHandlers},
};

}  // namespace

// The cast relies on the factory that RegisterRegistryItems sets for value records.
RegistryValueRuntime& RegistryValueFields(Record& value) { return ItemFieldsAs<RegistryValueRuntime>(value); }

namespace {

// Extension library events around the writing and the removing.
constexpr uint32_t kEventWriteRegistryBegin = 18;
constexpr uint32_t kEventWriteRegistryEnd = 19;
constexpr uint32_t kEventRemoveRegistryBegin = 26;
constexpr uint32_t kEventRemoveRegistryEnd = 27;

// The keys, then the values, with the classes root redirected as the
// product's scope asks; false when a failure stopped it.
bool InstallRegistry(Record& action, SetupDatabase& db) {
  // Held until the function returns, so keys and values see the same classes root. Removal and
  // rollback set up the same redirection to reach the same places.
  ClassesRootRedirection redirection(ClassesRootPerUser(db));
  for (Record* key : db.registryKeys) {
    if (!InstallKey(action, *key)) return false;
  }
  return VisitValues(db, action, true);
}

// The values, then the keys from the last to the first.
bool RemoveRegistry(Record& action, SetupDatabase& db) {
  ClassesRootRedirection redirection(ClassesRootPerUser(db));
  if (!VisitValues(db, action, false)) return false;
  // The list is sorted by path, so going backwards takes HKLM\App\Data before HKLM\App, which may
  // then be empty and can go too.
  for (uint32_t i = db.registryKeys.Count(); i-- > 0;) {
    if (!RemoveKey(*db.registryKeys.Get(i))) return false;
  }
  return true;
}

}  // namespace

int32_t ExecuteInstallRegistry(Record& action, SetupDatabase& db, const EventBlock*) {
  // Cancelling is checked only here, before the begin event and before any change. After a fault
  // the end event is not sent.
  if (PollCancel(true)) return kActionCancelled;
  HostExtensionEvent(kEventWriteRegistryBegin);
  if (!InstallRegistry(action, db)) return kActionFault;
  HostExtensionEvent(kEventWriteRegistryEnd);
  return kActionDone;
}

int32_t ExecuteRemoveRegistry(Record& action, SetupDatabase& db, const EventBlock*) {
  if (PollCancel(true)) return kActionCancelled;
  HostExtensionEvent(kEventRemoveRegistryBegin);
  if (!RemoveRegistry(action, db)) return kActionFault;
  HostExtensionEvent(kEventRemoveRegistryEnd);
  return kActionDone;
}

int32_t RollbackRegistry(Record& action, SetupDatabase& db, const EventBlock*) {
  ClassesRootRedirection redirection(ClassesRootPerUser(db));
  PtrList<Record>& changed = ChangedItems(action);
  // Backwards, so values written after their keys are undone first and the keys can be empty when
  // their turn comes.
  for (uint32_t i = changed.Count(); i-- > 0;) {
    Record& item = *changed.Get(i);
    if (CastRecord(&item, rec::regk::kTag)) {
      RollbackKey(item);
    } else {
      RollbackValue(db, item);
    }
  }
  return kActionDone;
}

std::span<const ActionBinding> RegistryActionBindings() { return kRegistryBindings; }

DWORD RegisterRegistryItems() {
  DWORD error = SetItemRuntimeFactory(rec::regv::kTag, MakeValueRuntime);
  if (!error) error = SetItemRuntimeFactory(rec::regk::kTag, MakeKeyRuntime);
  // Binding is attempted even after a factory error; the factory error is the one returned.
  DWORD bound = BindActionHandlerList(RegistryActionBindings());
  return error ? error : bound;
}

DWORD ResolveKeyPath(SetupDatabase& db, Record& key) {
  // An installed key keeps its recorded path, so removal finds it even if the symbol now expands
  // to something else.
  if (!Get(key, rec::regk::KeyPath).empty() && InstallStateOf(key) > 0) return 0;
  const std::wstring& symbolName = Get(key, rec::regk::KeySymbol);
  Record* symbol = FindSymbolByName(db, symbolName);
  if (!symbol) {
    TraceArgs(kTraceKeySymbolMissing, symbolName.c_str());
    return ERROR_NOT_FOUND;
  }
  std::wstring path = ExpandedSymbol(db, symbol);
  // Text expanded later through this symbol gets the finished path. This is why the order in which
  // ResolveKeyPaths visits the keys matters.
  SetSymbolValue(symbol, path);
  Set(key, rec::regk::KeyPath, path);
  TraceArgs(kTraceKeyPathResolved, symbolName.c_str(), path.c_str());
  return 0;
}

DWORD ResolveKeyPaths(SetupDatabase& db) {
  // A separate copy holds the symbol order, leaving the database list untouched until each path is
  // known; an error returns before that list is sorted.
  std::vector<Record*> keys(db.registryKeys.begin(), db.registryKeys.end());
  std::stable_sort(keys.begin(), keys.end(), [](const Record* a, const Record* b) {
    return CompareIgnoreCase(Get(*a, rec::regk::KeySymbol), Get(*b, rec::regk::KeySymbol)) < 0;
  });
  for (Record* key : keys) {
    if (DWORD error = ResolveKeyPath(db, *key)) return error;
  }
  db.registryKeys.Sort([](const Record* a, const Record* b) {
    return CompareIgnoreCase(Get(*a, rec::regk::KeyPath), Get(*b, rec::regk::KeyPath));
  });
  return 0;
}

bool RefersToHiddenSymbol(const SetupDatabase& db, std::wstring_view text) {
  // The search resumes one character after each opening bracket, so an inner reference is found
  // too: in "<A<B>>" the second round looks up B.
  for (size_t open = text.find(L'<'); open != std::wstring_view::npos; open = text.find(L'<', open + 1)) {
    size_t close = text.find(L'>', open + 1);
    if (close == std::wstring_view::npos) break;
    std::wstring_view reference = text.substr(open + 1, close - open - 1);
    // Each alternative between equal signs is checked, whichever one expansion would pick.
    // "<?USER=PASS=!none>" looks up USER and PASS and skips "!none"; names without a symbol are
    // ignored.
    for (;;) {
      size_t split = reference.find(L'=');
      std::wstring_view alternative = reference.substr(0, split);
      if (!alternative.empty() && alternative.front() == L'?') alternative.remove_prefix(1);
      if (!alternative.empty() && alternative.front() != L'!') {
        const Record* symbol = FindSymbolByName(db, alternative);
        if (symbol && SymbolIsHidden(*symbol)) return true;
      }
      if (split == std::wstring_view::npos) break;
      reference.remove_prefix(split + 1);
    }
  }
  return false;
}

}  // namespace vel
