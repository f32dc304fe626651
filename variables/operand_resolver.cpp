/*
 * Gives a condition operand its text, with the first character choosing where the text comes from:
 * component state, environment, expanded text or symbol. A nonzero result means the operand has a
 * value, and the text goes into the cells from first to last inclusive. Component operands count
 * as resolved even when the component or the database is missing, because their state then falls
 * back to 0, which reads "-1".
 */
#include <windows.h>

#include "containers/record_types.h"
#include "runtime/string_buffer.h"
#include "variables/condition.h"
#include "variables/reference_values.h"
#include "variables/symbols.h"
#include "variables/text_expand.h"
#include "variables/variables_host.h"

namespace vel {
namespace {

// Component states as conditions see them: 1 reads "3", 2 reads "2", the rest "-1".
const wchar_t* StateText(int32_t state) {
  if (state == 1) return L"3";
  if (state == 2) return L"2";
  return L"-1";
}

int32_t InstalledState(SetupDatabase* db, const wchar_t* name) {
  const Record* component = db ? FindComponentByName(*db, name) : nullptr;
  return component ? Get(*component, rec::cmp9::ComponentInstalled) : 0;
}

int32_t RequestedState(SetupDatabase* db, const wchar_t* name) {
  const Record* component = db ? FindComponentByName(*db, name) : nullptr;
  if (!component || !Host().requestedComponentState) return 0;
  return Host().requestedComponentState(*db, *component);
}

}  // namespace

int StandardOperandResolver(const wchar_t* operand, SetupDatabase* db, wchar_t* first, wchar_t* last) {
  // The buffer needs room for at least the terminator; it is then emptied before any lookup, so an
  // empty operand leaves empty text.
  if (!first || first > last) return 0;
  *first = 0;
  if (!operand || !*operand) return 0;
  switch (operand[0]) {
    case L'!':
    case L'?':
      CopyText(first, last, StateText(InstalledState(db, operand + 1)));
      return 1;
    case L'$':
    case L'&':
      CopyText(first, last, StateText(RequestedState(db, operand + 1)));
      return 1;
    case L'%': {
      DWORD cells = static_cast<DWORD>(last - first) + 1;
      DWORD length = GetEnvironmentVariableW(operand + 1, first, cells);
      // On success the length excludes the terminator; when the buffer is too small it is the size
      // needed. With 4 cells, "abc" returns 3 and fits, while "abcd" returns 5 and is refused. An
      // empty variable returns 0 and counts as unresolved.
      if (length == 0 || length >= cells) {
        *first = 0;
        return 0;
      }
      return 1;
    }
    case L'<': {
      bool abort = false;
      // The operand is passed with its "<"; an end pointer still at first means the expansion
      // produced no text.
      return ExpandText(db, operand, nullptr, first, last, nullptr, nullptr, AmbientExpandDepth(), &abort) != first;
    }
    default:
      return db ? ExpandSymbol(*db, operand, false, first, last) : 0;
  }
}

}  // namespace vel
