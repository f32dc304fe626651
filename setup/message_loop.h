#pragma once
// The message loop of the run: everything the setup does after the start-up
// happens while it pumps.
namespace vel {

// Pumps messages, waiting for the next one whenever the queue is empty, until
// QuitRequested is set. A failed wait sets exit code -1 and ends the loop.
// Afterwards the exit code is reloaded from built-in variable 502.
void MessageLoop();

}  // namespace vel
