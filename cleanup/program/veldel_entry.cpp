// VelDel.exe: finishes a removal after the setup program has exited. Its only
// input is its environment block (cleanup/cleanup_block_reader.h); it has no
// window, command line or log, and no language runtime: the linker enters
// VelDelEntry directly and the process ends with ExitProcess.
#include <windows.h>

#include "cleanup/cleanup_block_reader.h"
#include "cleanup/program/delete_path.h"

namespace {

// The setup program's files are held until its process is gone; the pause
// lets the system finish closing what that process had open.
constexpr DWORD kPauseAfterSetup = 2000;

void WaitForSetup(DWORD processId) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
  if (process == nullptr) return;  // already ended, or no id given
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
  Sleep(kPauseAfterSetup);
}

}  // namespace

extern "C" void VelDelEntry() {
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) ExitProcess(0xFFFFFFFF);
  vel::CleanupBlockHeader header;
  const DWORD result = vel::ReadCleanupBlockHeader(block, &header);
  if (result == 0) {
    WaitForSetup(header.processId);
    vel::ForEachCleanupPath(header.entries,
                            [&](const wchar_t* text) { vel::DeleteCleanupPath(text, header.reboot); });
  }
  FreeEnvironmentStringsW(block);
  ExitProcess(result);
}
