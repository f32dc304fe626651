#pragma once
// The variables and the product records sit below the setup core and reach
// its state through their hosts: the UI language, the quiet level and the
// archive path that symbols 505 and 524 carry, the start-up facts and mode
// for the language choice, and the language chosen for the run.
namespace vel {

// Points the hooks of the variables' host and the product host owned by the
// setup core at SetupState. Called once the database is loaded.
void BindSetupHosts();
// Unsets them again (before SetupState is freed).
void UnbindSetupHosts();

}  // namespace vel
