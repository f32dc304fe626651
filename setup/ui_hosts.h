#pragma once
// The user interface's view of the run: UiHost pointed at SetupState and the
// setup core's pump, modeless stack, exit code and exception filter, and the
// built-in dialogs hooked into the archive callbacks (password, integrity
// progress) and the language choice. Bound before the setup data is located,
// since opening the archive may already ask for its password.
namespace vel {

void BindUiHosts();
// Closes the dialogs still open (modeless pages, progress windows) and
// releases the user interface's fonts and brushes.
void CloseUserInterface();
// Every hook unset again (before SetupState is freed).
void UnbindUiHosts();

}  // namespace vel
