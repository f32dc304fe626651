/*
 * Turns the project's upgrades and prerequisites into action records, built as lists of named
 * fields through a few small helpers. An upgrade becomes one removal action, guarded by a
 * condition on the installed version. A prerequisite becomes a sequence that presets LastExitCode,
 * runs the stored program and then judges the code it left.
 */
#include "builder/other_product_steps.h"

#include <utility>

#include "builder/record_ids.h"

namespace vel::builder {
namespace {

constexpr wchar_t kUninstallKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr int64_t kInExecute = 0x10000;
constexpr int64_t kWait = 0x200000;
constexpr int64_t kFailUnlessZero = 0x20;
constexpr int64_t kShowDefault = 10;  // SW_SHOWDEFAULT
constexpr int32_t kScopeCurrentUser = 1;

RawValue Text(std::wstring text) {
  RawValue v;
  v.kind = RawValue::Kind::String;
  v.text = std::move(text);
  return v;
}

RawValue Number(int64_t value) {
  RawValue v;
  v.kind = RawValue::Kind::Integer;
  v.integer = value;
  return v;
}

// The tag parameter is an array of five characters, so a literal of any length but four does not
// compile. The name is copied into a.name before it is moved into the "Name" field.
ActionSpec Action(const char (&tag)[5], std::wstring name, SourcePos pos) {
  ActionSpec a;
  a.tag = MakeTag(tag);
  a.name = name;
  a.pos = pos;
  a.fields.emplace_back(L"Name", Text(std::move(name)));
  return a;
}

// The installed version's range as a condition on the entry's
// "DisplayVersion"; the product's own code without an upper bound takes only
// versions below this one, so that installing the same version again does
// not remove it first.
std::wstring VersionCondition(const Project& project, const UpgradeSpec& u) {
  const std::wstring root = project.product.installScope == kScopeCurrentUser ? L"HKEY_CURRENT_USER\\" : L"HKEY_LOCAL_MACHINE\\";
  const std::wstring code = u.productCode.empty() ? project.product.productCodeText : u.productCode;
  // For a product that is not per user, with code {X}, this reads DisplayVersion under {X} in the
  // Uninstall key of HKEY_LOCAL_MACHINE.
  const std::wstring installed = L"<@" + root + kUninstallKeyPath + code + L"\\DisplayVersion>";
  std::wstring condition;
  // Joins the tests with AND: bounds 1.0 and 2.0 give "installed >= 1.0 AND installed <= 2.0".
  // Another product's code without bounds leaves the condition empty, and Removal then adds no
  // "Condition" field.
  auto add = [&](const std::wstring& test) { condition += (condition.empty() ? L"" : L" AND ") + test; };
  if (!u.minVersion.empty()) add(installed + L" >= " + u.minVersion);
  if (!u.maxVersion.empty()) add(installed + L" <= " + u.maxVersion);
  if (u.maxVersion.empty() && u.productCode.empty()) add(installed + L" < " + project.product.version);
  return condition;
}

ActionSpec Removal(const Project& project, const UpgradeSpec& u, size_t index) {
  // The index counts from 0, the names from 1: the first upgrade becomes "RemoveProduct1".
  ActionSpec a = Action("a210", L"RemoveProduct" + std::to_wstring(index + 1), u.pos);
  a.fields.emplace_back(L"ActionFlags", Number(kInExecute | kWait | kFailUnlessZero));
  a.fields.emplace_back(L"ShowMode", Number(kShowDefault));
  a.fields.emplace_back(L"UninstallMode", Number(u.required ? 1 : 2));
  // Two independent bits: ask with updateRemoval gives 1, neither gives 2, ask without
  // updateRemoval gives 3.
  a.fields.emplace_back(L"UninstallFlags", Number((u.ask ? 1 : 0) | (u.updateRemoval ? 0 : 2)));
  a.fields.emplace_back(L"ProductKey", Text(u.productCode.empty() ? L"<UninstallKey>" : u.productCode));
  a.fields.emplace_back(L"ExtraArguments", Text(u.arguments));
  if (std::wstring condition = VersionCondition(project, u); !condition.empty())
    a.fields.emplace_back(L"Condition", Text(std::move(condition)));
  return a;
}

// Codes 0 and 5 with "<>" and " AND " give "LastExitCode <> 0 AND LastExitCode <> 5". No codes
// give an empty text, which is why the restart step is made only when there are restart codes.
std::wstring ExitCodeTest(const std::vector<uint32_t>& codes, const wchar_t* comparison, const wchar_t* join) {
  std::wstring test;
  for (uint32_t code : codes)
    test += (test.empty() ? L"" : join) + std::wstring(L"LastExitCode ") + comparison + L" " + std::to_wstring(code);
  return test;
}

SequenceSpec Prerequisite(const PrerequisiteSpec& p) {
  SequenceSpec s;
  s.name = L"Prerequisite." + p.name;
  s.pos = p.pos;
  s.prerequisite = true;
  s.prereqFlags = p.needsAdmin ? kPrereqNeedsAdmin : 0;
  s.prereqCondition = p.condition;

  // A program that cannot even be started leaves this for the check below.
  ActionSpec start = Action("a213", L"NotRun", p.pos);
  start.fields.emplace_back(L"SymbolName", Text(L"LastExitCode"));
  start.fields.emplace_back(L"Value", Text(L"1"));
  start.fields.emplace_back(L"ActionFlags", Number(1));  // silent
  s.actions.push_back(std::move(start));
  ActionSpec run = Action("a206", L"Install", p.pos);
  run.fields.emplace_back(L"StoredFileRef", Text(L"stof:" + p.storedName));
  run.fields.emplace_back(L"Arguments", Text(p.arguments));
  // Without kFailUnlessZero here, a restart code does not count as a failure before the tests
  // below have seen it.
  run.fields.emplace_back(L"ActionFlags", Number(kInExecute | kWait));
  s.actions.push_back(std::move(run));
  if (!p.restartCodes.empty()) {
    ActionSpec restart = Action("a213", L"NeedsRestart", p.pos);
    restart.fields.emplace_back(L"Condition", Text(ExitCodeTest(p.restartCodes, L"=", L" OR ")));
    restart.fields.emplace_back(L"SymbolName", Text(L"VlsRebootRequired"));
    restart.fields.emplace_back(L"Value", Text(L"1"));
    s.actions.push_back(std::move(restart));
  }
  // Any other exit code fails the installation with the message of a failed
  // program; the installer's own exit code is in the trace of its run.
  std::vector<uint32_t> good = p.restartCodes;
  // With 0 in front the list is never empty. The tests are joined with AND because the code must
  // differ from all good ones; with OR, two different codes would make the condition true for any
  // exit code.
  good.insert(good.begin(), 0);
  ActionSpec failed = Action("a205", L"Failed", p.pos);
  failed.fields.emplace_back(L"Condition", Text(ExitCodeTest(good, L"<>", L" AND ")));
  // The script does nothing but exit with 1, which kFailUnlessZero below turns into the failure.
  failed.fields.emplace_back(L"ScriptText", Text(L"@exit 1"));
  failed.fields.emplace_back(L"ActionFlags", Number(kInExecute | kWait | kFailUnlessZero));
  s.actions.push_back(std::move(failed));
  return s;
}

}  // namespace

OtherProductSteps OtherProductStepsOf(const Project& project) {
  OtherProductSteps steps;
  // The removals keep the order of the project's upgrades.
  for (size_t i = 0; i < project.upgrades.size(); ++i) steps.removals.push_back(Removal(project, project.upgrades[i], i));
  steps.prerequisites = !project.prerequisites.empty();
  steps.addOns = project.addOns;
  return steps;
}

std::vector<SequenceSpec> PrerequisiteSequences(const Project& project) {
  std::vector<SequenceSpec> out;
  for (const PrerequisiteSpec& p : project.prerequisites) out.push_back(Prerequisite(p));
  return out;
}

}  // namespace vel::builder
