#include "builder/standard_sequences.h"

#include <string_view>
#include <utility>

#include "builder/record_ids.h"
#include "builder/standard_sequence_pages.h"

namespace vel::builder {
namespace {

using sequence_steps::Action;
using sequence_steps::SetVariable;
using sequence_steps::Text;

// One step of a branch: the action type and its name.
struct Step {
  char tag[5];
  const wchar_t* name;
};

// The item actions in the order that installs: a folder exists before the
// files in it, a file before its registration and the shortcut to it;
// registry, INI and environment settings follow, since they may name
// installed paths; the services are created and started last, when
// everything they read is there.
constexpr Step kInstallItems[] = {{"a135", L"CreateFolders"},   {"a115", L"InstallFiles"},
                                  {"a125", L"RegisterFiles"},   {"a117", L"CreateShortcuts"},
                                  {"a119", L"WriteRegistry"},   {"a121", L"WriteIniValues"},
                                  {"a123", L"SetEnvironment"},  {"a131", L"CreateServices"},
                                  {"a133", L"StartServices"},   {"a127", L"PauseServices"},
                                  {"a128", L"ResumeServices"}};
// Removing undoes the same in reverse: the services are stopped (so that
// their programs can be replaced or removed) and deleted, the settings
// follow, then the shortcuts while their targets still exist, the
// registrations while their files are still there, the files, and the
// folders last, when they are empty.
constexpr Step kRemoveItems[] = {{"a134", L"StopServices"},      {"a132", L"DeleteServices"},
                                 {"a124", L"RemoveEnvironment"}, {"a122", L"RemoveIniValues"},
                                 {"a120", L"RemoveRegistry"},    {"a118", L"RemoveShortcuts"},
                                 {"a126", L"UnregisterFiles"},   {"a116", L"RemoveFiles"},
                                 {"a136", L"RemoveFolders"}};

constexpr Step kServicesAfterRemoval[] = {{"a133", L"StartServices"}, {"a127", L"PauseServices"},
                                          {"a128", L"ResumeServices"}};

// Installing, changing, repairing and resuming: the selection is settled and
// planned, the checks run before anything changes, the preparation plans
// every item, the paths are resolved from the variables, the items of
// deselected components are removed and the selected ones installed; the
// registration is journaled before the completion, whose commit writes it.
// The packages a web package downloads are fetched once the installation
// has begun (a141 does nothing in a package that downloads none). With the
// wizard, the pages of choice come after the selection and the progress page
// before the preparation.
constexpr Step kInstallBefore[] = {{"a137", L"InitOptions"},    {"a105", L"PlanComponents"},
                                   {"a110", L"CheckOptions"},   {"a111", L"CheckProcesses"},
                                   {"a100", L"Prepare"},        {"a141", L"DownloadPackages"},
                                   {"a142", L"ResolvePaths"}};
// Removing: every component is planned for removal (a105 in remove mode),
// running programs are closed, then the same frame around the removing item
// actions; the registration's commit takes the product's entry away.
constexpr Step kRemoveBefore[] = {{"a105", L"PlanComponents"}, {"a111", L"CheckProcesses"}, {"a100", L"Prepare"},
                                  {"a142", L"ResolvePaths"}};
constexpr Step kFinishSteps[] = {{"a106", L"RegisterProduct"}, {"a101", L"Complete"}};
// Registering after a restart: the items stay as they are (no component is
// planned, so no item is asked for) but the installed files whose
// registration waited for the restart are registered; the run completes so
// that it commits.
constexpr Step kRegisterSteps[] = {{"a100", L"Prepare"}, {"a142", L"ResolvePaths"}, {"a125", L"RegisterFiles"},
                                   {"a101", L"Complete"}};

enum class Kind { Install, Remove, Register };

// The run modes of VlsRunMode and the names of their branches.
struct Mode {
  int number;
  const wchar_t* name;
  Kind kind;
};
constexpr Mode kModes[] = {{1, L"Install", Kind::Install},
                           {2, L"Remove", Kind::Remove},
                           {3, L"Register", Kind::Register},
                           {4, L"Repair", Kind::Install},
                           {5, L"Resume", Kind::Install}};

template <size_t N>
void Append(SequenceSpec& s, const Step (&steps)[N]) {
  for (const Step& step : steps) s.actions.push_back(Action(MakeTag(step.tag), step.name));
}

// The standard pages a branch shows: none without [wizard].
struct PageSteps {
  const WizardSpec* wizard;
  const Project* project;
  int mode;
};

void AppendStep(SequenceSpec& s, const char (&tag)[5], const wchar_t* name) { s.actions.push_back(Action(MakeTag(tag), name)); }

// An installing branch with what other products need, in the order the
// checks allow: the prerequisites' rights are checked with the other checks,
// before anything changes; earlier versions are removed (and the add-ons, when
// the project says so) before the preparation sets the product cache folder
// aside, since their uninstallers run from there; the prerequisites are
// installed once the run is prepared and the packages of a web package are
// downloaded, and when one needs a restart the run
// completes at once, so that the resumed run installs the product. Add-ons
// are repaired after the product is complete.
void AppendInstalling(SequenceSpec& s, const OtherProductSteps& others, bool removesEarlier, const PageSteps& pages) {
  for (const Step& step : kInstallBefore) {
    if (std::wstring_view(step.name) == L"CheckOptions" && others.prerequisites)
      AppendStep(s, "a143", L"CheckPrerequisites");
    if (std::wstring_view(step.name) == L"Prepare") {
      if (pages.wizard) AppendProgressOpen(pages.mode, s);
      if (removesEarlier)
        for (const ActionSpec& removal : others.removals) s.actions.push_back(removal);
      if (others.addOns == AddOnPolicy::Remove) AppendStep(s, "a102", L"RemoveAddOns");
    }
    AppendStep(s, step.tag, step.name);
    if (std::wstring_view(step.name) == L"InitOptions" && pages.wizard)
      AppendChoicePages(*pages.wizard, *pages.project, pages.mode, s);
    if (std::wstring_view(step.name) == L"DownloadPackages" && others.prerequisites) {
      AppendStep(s, "a144", L"InstallPrerequisites");
      ActionSpec resume = Action(MakeTag("a006"), L"ResumeAfterRestart");
      resume.fields.emplace_back(L"Condition", Text(L"VlsRebootRequired = 2"));
      RawValue target = Text(L"Complete");
      target.kind = RawValue::Kind::ActionName;
      resume.fields.emplace_back(L"Target", std::move(target));
      s.actions.push_back(std::move(resume));
    }
  }
  Append(s, kRemoveItems);
  Append(s, kInstallItems);
  Append(s, kFinishSteps);
  if (others.addOns == AddOnPolicy::Repair) AppendStep(s, "a145", L"RepairAddOns");
  if (pages.wizard) AppendDonePages(*pages.wizard, pages.mode, s);
}

// The assembly steps beside the file steps: published once their files are
// in place, unpublished while they still are.
void AddAssemblySteps(SequenceSpec& s) {
  for (size_t i = 0; i < s.actions.size(); ++i) {
    if (s.actions[i].tag == MakeTag("a115")) {
      s.actions.insert(s.actions.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                       Action(MakeTag("a138"), L"PublishAssemblies"));
      ++i;
    } else if (s.actions[i].tag == MakeTag("a116")) {
      s.actions.insert(s.actions.begin() + static_cast<std::ptrdiff_t>(i),
                       Action(MakeTag("a139"), L"UnpublishAssemblies"));
      ++i;
    }
  }
}

}  // namespace

std::vector<SequenceSpec> StandardMainSequences(const Project& project, bool assemblies, const OtherProductSteps& others) {
  const WizardSpec* wizard = project.wizard.enabled ? &project.wizard : nullptr;
  std::vector<SequenceSpec> out;
  SequenceSpec main;
  main.name = kStandardMainSequence;
  // Every mode first settles the installation scope and, for a per-user
  // installation, moves the folder variables; the branches then use them.
  main.actions.push_back(Action(MakeTag("a108"), L"CheckAccess"));
  main.actions.push_back(Action(MakeTag("a104"), L"RedirectFolders"));
  // An installed product started without a mode asks what to do.
  if (wizard) AppendMaintenancePage(main);
  for (const Mode& m : kModes) {
    std::wstring branch = main.name + L"." + m.name;
    ActionSpec transfer = Action(MakeTag("a002"), L"To" + std::wstring(m.name));
    transfer.fields.emplace_back(L"Condition", Text(L"VlsRunMode = " + std::to_wstring(m.number)));
    transfer.fields.emplace_back(L"Target", Text(L"aseq:" + branch));
    main.actions.push_back(std::move(transfer));

    SequenceSpec s;
    s.name = branch;
    s.actions.push_back(SetVariable(L"Branch" + std::wstring(m.name), kBranchVariable, m.name));
    // A first installation records its date; the later runs of the installed copy keep it.
    if (m.number == 1) s.actions.push_back(SetVariable(L"InstallDate", L"InstallDate", L"<$sysval(26,0)>"));
    switch (m.kind) {
      case Kind::Install:
        // A repair keeps what is installed beside the product.
        AppendInstalling(s, others, m.number != 4, {wizard, &project, m.number});
        break;
      case Kind::Remove:
        // The add-ons go with the product they extend, once the run is
        // prepared; an update removal (/u, by a later version) leaves them
        // to that version, which keeps or repairs them.
        for (const Step& step : kRemoveBefore) {
          if (wizard && std::wstring_view(step.name) == L"Prepare") AppendProgressOpen(m.number, s);
          AppendStep(s, step.tag, step.name);
          if (std::wstring_view(step.name) != L"Prepare") continue;
          ActionSpec addOns = Action(MakeTag("a102"), L"RemoveAddOns");
          addOns.fields.emplace_back(L"Condition", Text(L"VlsUpgrade = 0"));
          s.actions.push_back(std::move(addOns));
        }
        Append(s, kRemoveItems);
        // Services of the machine that the removal stopped start again.
        Append(s, kServicesAfterRemoval);
        Append(s, kFinishSteps);
        if (wizard) AppendDonePages(*wizard, m.number, s);
        break;
      case Kind::Register:
        Append(s, kRegisterSteps);
        break;
    }
    if (assemblies) AddAssemblySteps(s);
    out.push_back(std::move(s));
  }
  // Mode 0 (none given and not a fresh package) has no branch: the run ends here.
  main.actions.push_back(Action(MakeTag("a004"), L"NoMode"));
  out.insert(out.begin(), std::move(main));
  return out;
}

SequenceSpec StandardExecuteSequence(const Project& project) {
  SequenceSpec s;
  s.name = kStandardExecuteSequence;
  s.actions.push_back(SetVariable(L"Finished", kFinishVariable, L"<" + std::wstring(kBranchVariable) + L">"));
  // A cancelled or failed run says so before it is rolled back.
  if (project.wizard.enabled) AppendCancelledPage(s);
  return s;
}

}  // namespace vel::builder
