/*
 * Expands the action's localized value into a fixed buffer and stores the text under the symbol
 * name, directly or through the indirection flag.
 */
#include <vector>

#include "containers/localized_text.h"
#include "containers/record_types.h"
#include "containers/resource_strings.h"
#include "engine/action_enabled.h"
#include "engine/ui_actions.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"

namespace vel {

namespace {

constexpr size_t kValueCells = 8192;

}  // namespace

int32_t ExecuteSetVariable(Record& action, SetupDatabase& db, const EventBlock*) {
  const std::wstring& value = LocalizedTextFor(Get(action, rec::a213::Value), RunLanguage());
  std::vector<wchar_t> expanded(kValueCells);
  // The limit excludes the last cell, which the vector set to zero, so the text read below stays
  // terminated.
  ExpandText(db, value.c_str(), expanded.data(), expanded.data() + kValueCells - 1);
  bool indirect = (Get(action, rec::a000::ActionFlags) & kActionIndirect) != 0;
  SetSymbolValue(db, Get(action, rec::a213::SymbolName), expanded.data(), indirect);
  return kActionDone;
}

}  // namespace vel
