#pragma once
namespace vel {

// Releases what the start-up and the run acquired, in reverse order of need:
// the argument vector, the shell task allocator, OLE, the instance mutex.
void ShutdownSetup();

}  // namespace vel
