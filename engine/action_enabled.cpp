/*
 * Decides whether an action or prerequisite applies to this machine and run. Both go through the
 * same CPU, platform and condition tests, and actions then face the quiet test. The first failing
 * test ends the check, so the condition is evaluated only on a matching machine.
 */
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

// With mask 0x3 and supported 0x6 the common bits are 0x2: test 0 passes, while 1, 2 and 3 fail. A
// zero mask passes tests 1 and 3 but fails the default one.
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
  // The name fields are read only from a000 records; any other record goes straight to its
  // address.
  if (IsRecordOf(action, rec::a000::kTag)) {
    const std::wstring& name = Get(*action, rec::a000::Name);
    if (!name.empty()) return name;
    const std::wstring& description = LocalizedTextFor(Get(*action, rec::a000::Description), RunLanguage());
    if (!description.empty()) return description;
  }
  return FormatText(L"%p", static_cast<const void*>(action));
}

namespace {

// The CPU, platform and condition tests that actions and prerequisites share,
// each traced when it fails.
bool MachineAndConditionMatch(SetupDatabase& db, const std::wstring& name, uint32_t cpuMask, uint32_t platformMask,
                              int32_t platformTest, const std::wstring& condition) {
  const ProductHost& facts = CurrentProductHost();
  uint32_t activeCpu = facts.activeCpu;
  // A mask of 0 shares no bit with any CPU and therefore always fails.
  if ((cpuMask & activeCpu) == 0) {
    TraceFormat(kTraceActionCpuMismatch, name.c_str(), cpuMask, activeCpu);
    return false;
  }
  uint32_t supported = facts.supportedCpus;
  if (!PlatformMatches(platformMask, supported, platformTest)) {
    TraceFormat(kTraceActionPlatformMismatch, name.c_str(), platformMask, supported, platformTest);
    return false;
  }
  // -1 (no condition) counts as true, errors as false.
  return EvaluateCondition(db, condition.c_str(), name.c_str()) != 0;
}

}  // namespace

bool IsActionEnabled(SetupDatabase& db, const Record* action) {
  if (!IsRecordOf(action, rec::a000::kTag)) return false;
  // Resolved once and kept as a copy, so that all trace lines of this check show the same name.
  const std::wstring name = ActionTraceName(action);
  if (!MachineAndConditionMatch(db, name, Get(*action, rec::a000::CpuMask), Get(*action, rec::a000::PlatformMask),
                                Get(*action, rec::a000::PlatformTest), Get(*action, rec::a000::Condition)))
    return false;
  // Tested last, so the condition has already been evaluated even when a quiet run skips the
  // action.
  if ((Get(*action, rec::a000::ActionFlags) & kActionNotQuiet) && HostQuietLevel() != 0) {
    TraceArgs(kTraceQuietSkipped, name.c_str());
    return false;
  }
  return true;
}

bool IsPrerequisiteApplicable(SetupDatabase& db, const Record* prerequisite) {
  if (!IsRecordOf(prerequisite, rec::preh::kTag)) return false;
  // The name is passed as stored, without the fallbacks of ActionTraceName, so an empty one is
  // traced as empty.
  return MachineAndConditionMatch(db, Get(*prerequisite, rec::aseq::Name), Get(*prerequisite, rec::preh::CpuMask),
                                  Get(*prerequisite, rec::preh::PlatformMask),
                                  Get(*prerequisite, rec::preh::PlatformTest), Get(*prerequisite, rec::preh::Condition));
}

}  // namespace vel
