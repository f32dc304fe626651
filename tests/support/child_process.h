#pragma once
// Starting a program of the build from a test and collecting its outcome.
#include <windows.h>

#include <string>

namespace vel::test {

// The Windows form of a path of the build machine: Wine shows the Unix root as
// drive Z:. A path that already has a drive is returned unchanged.
std::wstring HostPathToWindows(const char* path);

// A started program. Its standard output and error go to one pipe that
// Output() reads; the process is ended at destruction when still running.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Command line: the quoted program path, a space and arguments.
  bool Start(const std::wstring& program, const std::wstring& arguments);
  DWORD id() const { return info_.dwProcessId; }
  HANDLE handle() const { return info_.hProcess; }
  // True when the process ended within the time; its exit code in *code.
  bool Wait(DWORD milliseconds, DWORD* code);
  bool Running() const;
  // Everything the process wrote to standard output and error (after it ended).
  std::string Output();

 private:
  PROCESS_INFORMATION info_{};
  HANDLE outputRead_ = nullptr;
  std::string output_;
};

}  // namespace vel::test
