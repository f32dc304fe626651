// The DLL of the side-by-side test assembly: one export, so that a program
// bound to the assembly can call it.
#include <windows.h>

extern "C" __declspec(dllexport) int WINAPI VelSxsAnswer() { return 42; }
