#pragma once
// Whether an action runs now (CPU, platform, condition and quiet tests), and
// the name under which trace lines mention an action.
#include <cstdint>
#include <string>

namespace vel {

struct SetupDatabase;
struct Record;

// The platform test shared by actions and components: 0 any common bit, 1 all
// bits of mask present, 2 equal, 3 no common bit, other values any common bit.
bool PlatformMatches(uint32_t mask, uint32_t supported, int32_t test);

// The action's Name; when empty its Description in the UI language; when that
// is empty too, the record's address ("NULL" for a missing action).
std::wstring ActionTraceName(const Record* action);

// The tests in order, each traced when it fails: CpuMask against ActiveCpu
// (0x70018), the platform test against SupportedCpus (0x7003E), Condition
// (traced by the condition evaluator with the action's name), ActionFlags bit
// 3 in a quiet run (0x7001A). False for a missing action or a record that is
// not an action.
bool IsActionEnabled(SetupDatabase& db, const Record* action);

// Whether a prerequisite ("preh") applies to this machine and run: the same
// CPU, platform and condition tests, traced the same way, under the
// prerequisite's name. False for a record that is not a prerequisite.
bool IsPrerequisiteApplicable(SetupDatabase& db, const Record* prerequisite);

// Action flag bits of the base action record.
enum ActionFlagBits : uint32_t {
  kActionSilent = 0x1,        // no status text, no progress step
  kActionNotJournaled = 0x2,  // not recorded in the rollback journal
  kActionAskFirst = 0x4,      // ask Question first, run only on Yes
  kActionNotQuiet = 0x8,      // skipped when QuietLevel is not 0
  kActionIndirect = 0x10,     // symbol actions: the named symbol holds the name of the one to set
};

}  // namespace vel
