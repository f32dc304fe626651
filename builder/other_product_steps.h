#pragma once
// The actions and sequences that a project's [[upgrades]], [[prerequisites]]
// and `add_ons` give the standard sequences: the removal of earlier versions
// (a210), the prerequisites' own sequences ("preh"), and what the
// installing branches run for them.
#include <vector>

#include "builder/project_model.h"

namespace vel::builder {

// What the installing branches of the standard sequences add.
struct OtherProductSteps {
  std::vector<ActionSpec> removals;  // a210 actions, after the checks and before the preparation
  bool prerequisites = false;        // a143 among the checks, a144 after the preparation
  AddOnPolicy addOns = AddOnPolicy::Keep;
};

OtherProductSteps OtherProductStepsOf(const Project& project);

// One "preh" sequence per prerequisite: its program runs from the stored
// files and is waited for; a restart exit code asks for the restart, any
// other exit code but 0 fails the installation.
std::vector<SequenceSpec> PrerequisiteSequences(const Project& project);

}  // namespace vel::builder
