#pragma once
// The sequences a package gets when its project names none of its own: a
// first sequence that branches by run mode to one sequence per mode, and a
// second sequence that runs after it. They are plain SequenceSpecs, built
// into records like the project's own.
#include <string>
#include <vector>

#include "builder/other_product_steps.h"
#include "builder/project_model.h"

namespace vel::builder {

inline constexpr wchar_t kStandardMainSequence[] = L"Wizard";
inline constexpr wchar_t kStandardExecuteSequence[] = L"Finish";
// The variable each branch sets to its mode name ("Install", "Remove", ...),
// and the one the second sequence sets when the run reaches it.
inline constexpr wchar_t kBranchVariable[] = L"VelSetupBranch";
inline constexpr wchar_t kFinishVariable[] = L"VelSetupFinished";

// The first sequence ("Wizard") and its five branches ("Wizard.Install",
// "Wizard.Remove", "Wizard.Register", "Wizard.Repair", "Wizard.Resume").
// With assemblies, the installing steps publish them after the files are
// installed and the removing steps unpublish them before the files go; with
// the steps for other products that the project asks for. With [wizard],
// interactive runs show the standard pages on the way (docs/wizard-pages.md).
std::vector<SequenceSpec> StandardMainSequences(const Project& project, bool assemblies = false,
                                                const OtherProductSteps& others = {});
// The second sequence ("Finish").
SequenceSpec StandardExecuteSequence(const Project& project);

}  // namespace vel::builder
