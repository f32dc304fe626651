#pragma once
// One running process and the facts the setup looks up about it.
#include <windows.h>

#include <string>

#include "runtime/handles.h"

namespace vel {

struct ProcessInfo {
  DWORD processId = 0;
  UniqueHandle process;  // PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, may be empty
  HWND mainWindow = nullptr;
  std::wstring imagePath;
  std::wstring displayName;
};

// Closes the handle and clears the record.
void ReleaseProcessInfo(ProcessInfo& info);

// Opens a process for the queries of this file; empty when access is refused.
UniqueHandle OpenProcessForQuery(DWORD processId);

enum ProcessInfoFields : unsigned {
  kProcessImagePath = 1u << 0,    // kept when it already has a root
  kProcessDisplayName = 1u << 1,  // window title, FileDescription, ProductName or file name
  kProcessMainWindow = 1u << 2,
  kProcessId = 1u << 3,
  kProcessHandle = 1u << 4,
};

// Fills the missing fields that flags name. A field that cannot be filled
// makes the result 50 (ERROR_NOT_SUPPORTED); the others are still filled.
DWORD CompleteProcessInfo(ProcessInfo& info, unsigned flags);

// The process's main window: visible, not empty, no tool window; the first
// one with WS_EX_APPWINDOW or without WS_POPUP, else the first popup found.
HWND FindMainWindow(DWORD processId);

}  // namespace vel
