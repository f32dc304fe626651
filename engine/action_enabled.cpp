#include "engine/action_enabled.h"

#include "containers/localized_text.h"
#include "containers/record_types.h"
#include "containers/resource_strings.h"
#include "engine/action_host.h"
#include "engine/product_host.h"
#include "runtime/format.h"
#include "runtime/trace_log.h"
#include "variables/condition.h"

namespace vel {

bool PlatformMatches(uint32_t mask, uint32_t supported, int32_t test) {
  uint32_t common = mask & supported;
  switch (test) {
    case 1: return common == mask;
    case 2: return mask == supported;
    case 3: return common == 0;
    default: return common != 0;
  }
}

std::wstring ActionTraceName(const Record* action) {
  if (!action) return L"NULL";
  if (IsRecordOf(action, rec::a000::kTag)) {
    const std::wstring& name = Get(*action, rec::a000::Name);
    if (!name.empty()) return name;
    const std::wstring& description = LocalizedTextFor(Get(*action, rec::a000::Description), RunLanguage());
    if (!description.empty()) return description;
  }
  return FormatText(L"%p", static_cast<const void*>(action));
}

bool IsActionEnabled(SetupDatabase& db, const Record* action) {
  if (!IsRecordOf(action, rec::a000::kTag)) return false;
  const ProductHost& facts = CurrentProductHost();
  uint32_t cpuMask = Get(*action, rec::a000::CpuMask);
  uint32_t activeCpu = facts.activeCpu;
  if ((cpuMask & activeCpu) == 0) {
    TraceFormat(kTraceActionCpuMismatch, ActionTraceName(action).c_str(), cpuMask, activeCpu);
    return false;
  }
  uint32_t platformMask = Get(*action, rec::a000::PlatformMask);
  int32_t platformTest = Get(*action, rec::a000::PlatformTest);
  uint32_t supported = facts.supportedCpus;
  if (!PlatformMatches(platformMask, supported, platformTest)) {
    TraceFormat(kTraceActionPlatformMismatch, ActionTraceName(action).c_str(), platformMask, supported, platformTest);
    return false;
  }
  // -1 (no condition) counts as true, errors as false.
  const std::wstring& condition = Get(*action, rec::a000::Condition);
  if (EvaluateCondition(db, condition.c_str(), ActionTraceName(action).c_str()) == 0) return false;
  if ((Get(*action, rec::a000::ActionFlags) & kActionNotQuiet) && HostQuietLevel() != 0) {
    TraceArgs(kTraceQuietSkipped, ActionTraceName(action).c_str());
    return false;
  }
  return true;
}

}  // namespace vel
