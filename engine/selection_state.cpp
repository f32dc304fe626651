/*
 * Computes default states and applies selection commands. A command is first turned into a target
 * state; if that differs from the current Selection, the rules for exclusive siblings run, then
 * the component itself changes, and PlanComponents runs once at the end. Each stored change is
 * sent to the listeners at once, so they hear of siblings before the component and before the new
 * plan. The listener list belongs to the host, and without one the changes still take place,
 * unannounced.
 */
#include "engine/selection_state.h"

#include <algorithm>
#include <vector>

#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "engine/component_plan.h"
#include "engine/component_records.h"
#include "engine/product_host.h"
#include "runtime/trace_log.h"
#include "variables/condition.h"
#include "variables/variables_host.h"

namespace vel {

namespace {

// PlatformTest: 0 any common bit, 1 all bits of the mask present, 2 equal,
// 3 no common bit, anything else any common bit.
bool PlatformMatches(uint32_t mask, int32_t test, uint32_t supported) {
  // With mask 3 and supported 1, tests 1, 2 and 3 fail and the default passes. A zero mask passes
  // tests 1 and 3 but fails the default.
  switch (test) {
    case 1: return (supported & mask) == mask;
    case 2: return supported == mask;
    case 3: return (supported & mask) == 0;
    default: return (supported & mask) != 0;
  }
}

bool OfferedInLanguage(const Record& component, LANGID language) {
  const std::vector<uint32_t>& languages = Get(component, rec::cmp9::Languages);
  // Just the low 16 bits of an entry are compared. An empty list offers the component in no
  // language.
  return std::any_of(languages.begin(), languages.end(),
                     [&](uint32_t entry) { return static_cast<LANGID>(entry) == language; });
}

// Sets keep when the command leaves the state alone; the caller then stops without comparing
// states.
int32_t TargetOf(SetupDatabase& db, Record& component, int32_t command, int32_t selection, bool* keep) {
  *keep = false;
  switch (command) {
    case kSelectNotAvailable: return kStateNotAvailable;
    case kSelectDisabled: return kStateDisabled;
    case kSelectDeselect: return kStateNotSelected;
    case kSelectSelect: return kStateSelected;
    case kSelectFixed: return kStateSelectedFixed;
    case kSelectToggle:
      if (selection == kStateNotSelected) return kStateSelected;
      // Toggling has no meaning for states other than 2 and 3, such as fixed or disabled.
      if (selection == kStateSelected) return kStateNotSelected;
      *keep = true;
      return selection;
    case kSelectKeep7:
    case kSelectKeep8: *keep = true; return selection;
    default: return ComponentDefaultState(db, component);
  }
}

bool IsExclusive(const Record& component) {
  return (Get(component, rec::cmp9::ComponentFlags) & kComponentExclusive) != 0;
}

void ChangeSelection(Record& component, int32_t state, HWND sender) {
  // Stored before the notice: SendMessageW returns only after the listener has handled the
  // message, and the listener may read Selection.
  Set(component, rec::cmp9::Selection, state);
  NotifyOptionChanged(&component, sender);
}

}  // namespace

void NotifyOptionChanged(Record* component, HWND sender) {
  const std::vector<HWND>* listeners = CurrentProductHost().optionListeners;
  if (!listeners) return;
  // A listener may register or leave while it handles the message.
  const std::vector<HWND> windows = *listeners;
  for (HWND window : windows) {
    if (window && window != sender) SendMessageW(window, kMsgOptionChanged, 0, reinterpret_cast<LPARAM>(component));
  }
}

bool AddOptionListener(HWND window) {
  std::vector<HWND>* listeners = CurrentProductHost().optionListeners;
  // Refusing a duplicate keeps a window from getting the same change twice.
  if (!listeners || !window || std::find(listeners->begin(), listeners->end(), window) != listeners->end()) return false;
  listeners->push_back(window);
  return true;
}

bool RemoveOptionListener(HWND window) {
  std::vector<HWND>* listeners = CurrentProductHost().optionListeners;
  if (!listeners || !window) return false;
  auto found = std::find(listeners->begin(), listeners->end(), window);
  if (found == listeners->end()) return false;
  listeners->erase(found);
  return true;
}

int32_t ComponentDefaultState(SetupDatabase& db, Record& component) {
  const ProductHost& host = CurrentProductHost();
  const wchar_t* name = Get(component, rec::cmp9::Name).c_str();
  const int32_t selection = Get(component, rec::cmp9::Selection);
  const uint32_t cpuMask = Get(component, rec::cmp9::CpuMask);
  // The tests run from CPU to platform to language, and the first to fail decides. A zero CpuMask
  // fails on every CPU.
  if ((cpuMask & host.activeCpu) == 0) {
    TraceFormat(kTraceComponentCpuMismatch, name, cpuMask, selection, 0);
    return kStateNotAvailable;
  }
  const uint32_t platformMask = Get(component, rec::cmp9::PlatformMask);
  if (!PlatformMatches(platformMask, Get(component, rec::cmp9::PlatformTest), host.supportedCpus)) {
    TraceFormat(kTraceComponentPlatformMismatch, name, platformMask, selection, 0);
    return kStateNotAvailable;
  }
  const LANGID language = HostUiLanguage();
  if ((Get(component, rec::cmp9::ComponentFlags) & kComponentLanguageBound) && !OfferedInLanguage(component, language)) {
    TraceFormat(kTraceComponentLanguageMismatch, name, static_cast<unsigned>(language), selection, 0);
    return kStateNotAvailable;
  }
  const std::wstring& condition = Get(component, rec::cmp9::Condition);
  // An empty condition (-1) counts as true.
  const int result = condition.empty() ? 1 : EvaluateCondition(db, condition.c_str(), nullptr);
  // Only a result of 0 counts as false; any other value takes StateIfTrue.
  const int32_t state = result != 0 ? Get(component, rec::cmp9::StateIfTrue) : Get(component, rec::cmp9::StateIfFalse);
  TraceFormat(kTraceDefaultState, name, condition.c_str(), result != 0 ? 1 : 0, selection, state);
  return state;
}

bool SetComponentSelection(SetupDatabase& db, Record& component, int32_t command, HWND sender) {
  const int32_t selection = Get(component, rec::cmp9::Selection);
  bool keep = false;
  const int32_t target = TargetOf(db, component, command, selection, &keep);
  if (keep || target == selection) return false;
  if (IsExclusive(component)) {
    // An exclusive choice is left only by choosing another member of the group.
    if (target == kStateNotSelected) return false;
    // A top-level component has no parent, so no siblings are adjusted and just its own state
    // changes.
    Record* parent = ComponentParent(component);
    const PtrList<Record>* siblings = parent ? &ComponentLinks(*parent).ChildList : nullptr;
    if (siblings && IsSelectedState(target)) {
      for (Record* sibling : *siblings) {
        // Selecting B (2 to 3) while A is at 3 first sets A to 2. Siblings in other states, such
        // as fixed (4), stay as they are.
        if (sibling != &component && IsExclusive(*sibling) && Get(*sibling, rec::cmp9::Selection) == kStateSelected) {
          ChangeSelection(*sibling, kStateNotSelected, sender);
        }
      }
    } else if (siblings && selection == kStateSelected) {
      // Target 0 or 1: the group keeps a selected member when it has a candidate.
      for (Record* sibling : *siblings) {
        // Disabling A (3 to 1) while B is at 2 moves B to 3. The first candidate in list order
        // wins, and with none the group is left without a selected member.
        if (sibling != &component && IsExclusive(*sibling) && Get(*sibling, rec::cmp9::Selection) == kStateNotSelected) {
          ChangeSelection(*sibling, kStateSelected, sender);
          break;
        }
      }
    }
  }
  ChangeSelection(component, target, sender);
  // Runs after all sibling changes, so the plan is made from the final states.
  PlanComponents(db);
  return true;
}

}  // namespace vel
