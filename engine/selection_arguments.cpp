/*
 * Applies the command line's selections in argument order, so a later argument for the same
 * component acts on the state an earlier one left.
 */
#include "engine/selection_arguments.h"

#include <algorithm>

#include "engine/component_records.h"
#include "engine/component_tree.h"
#include "engine/selection_state.h"
#include "runtime/number_text.h"
#include "runtime/trace_log.h"

namespace vel {

void ApplyCommandLineSelections(SetupDatabase& db, size_t count, const std::wstring* arguments) {
  for (size_t i = 0; i < count; ++i) {
    const std::wstring& argument = arguments[i];
    if (argument.empty() || argument[0] != L'$') continue;
    const size_t equals = argument.find(L'=', 1);
    if (equals == std::wstring::npos) continue;
    const std::wstring name = argument.substr(1, equals - 1);
    Record* component = FindComponent(db, name);
    if (!component) {
      TraceArgs(kTraceUnknownComponent, name.c_str());
      continue;
    }
    // "$Tools=9" gives the name "Tools" and 9, clamped to 5 (kSelectFixed). The clamp also keeps
    // the toggle command, 6, out of reach.
    const int32_t command = std::clamp(TextToInt32(argument.c_str() + equals + 1, nullptr, 0), 0, 5);
    if (SetComponentSelection(db, *component, command, nullptr)) {
      TraceFormat(kTraceSelectionSet, command, name.c_str(), ComponentRunAction(*component));
    }
  }
}

}  // namespace vel
