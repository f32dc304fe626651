#pragma once
// The steps of the standard sequences that show the standard wizard pages.
// Pages that wait for the user are skipped in quiet runs (action flag 0x8);
// the progress page shows for quiet level 0, its compact form for level 1.
#include <string>

#include "builder/project_model.h"

namespace vel::builder {

namespace sequence_steps {
RawValue Text(std::wstring text);
RawValue Number(int64_t n);
ActionSpec Action(uint32_t tag, std::wstring name);
ActionSpec SetVariable(std::wstring name, std::wstring variable, std::wstring value);
ActionSpec SetVariable(std::wstring name, std::wstring variable, LocalText value);
// An English text with its German one.
LocalText Both(std::wstring english, std::wstring german);
}  // namespace sequence_steps

// The maintenance page (change, repair, remove) when no mode was given.
void AppendMaintenancePage(SequenceSpec& s);
// Mode 1: welcome, information, licence (all three only for a first
// installation) and options; mode 5: the resume page.
void AppendChoicePages(const WizardSpec& wizard, const Project& project, int mode, SequenceSpec& s);
// The progress page (not waited for) with its title for the mode.
void AppendProgressOpen(int mode, SequenceSpec& s);
// Closes the progress page; then the restart page (removal needing a
// restart) or the Completed page, and the application when asked to.
void AppendDonePages(const WizardSpec& wizard, int mode, SequenceSpec& s);
// The Cancelled page when the run was cancelled or failed.
void AppendCancelledPage(SequenceSpec& s);

}  // namespace vel::builder
