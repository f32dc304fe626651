/*
 * Runs a child process and captures its output through a pipe. Start creates the pipe and the
 * process and keeps only the read end; Wait and Running look at the process handle; Output drains
 * the pipe until its last writer is gone, so it blocks while the child still holds it. One object
 * serves one Start, because the handles live in single members.
 */
#include "tests/support/child_process.h"

namespace vel::test {

// "/tmp/a" gives "Z:\tmp\a" and "C:/x" gives "C:\x"; each byte becomes one wide character.
std::wstring HostPathToWindows(const char* path) {
  std::wstring out;
  if (path[0] == '/') out = L"Z:";
  for (const char* p = path; *p; ++p) out.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
  return out;
}

ChildProcess::~ChildProcess() {
  if (info_.hProcess) {
    if (Running()) {
      TerminateProcess(info_.hProcess, 1);
      WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hProcess);
    CloseHandle(info_.hThread);
  }
  if (outputRead_) CloseHandle(outputRead_);
}

bool ChildProcess::Start(const std::wstring& program, const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE outputWrite = nullptr;
  if (!CreatePipe(&outputRead_, &outputWrite, &inherit, 0)) return false;
  // CreatePipe made both ends inheritable, but the child should receive only the write end.
  SetHandleInformation(outputRead_, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outputWrite;
  startup.hStdError = outputWrite;
  std::wstring commandLine = L"\"" + program + L"\" " + arguments;
  // Under a heavy load Wine can give up waiting for a new process to come up;
  // that is not what any test is about, so a failed start is tried again.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt) Sleep(500);
    started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                             &info_);
  }
  // The child has its own copy; with this one open, the read loop in Output would never reach the
  // end of the pipe.
  CloseHandle(outputWrite);
  if (!started) info_ = PROCESS_INFORMATION{};
  return started != FALSE;
}

bool ChildProcess::Running() const {
  return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

bool ChildProcess::Wait(DWORD milliseconds, DWORD* code) {
  if (!info_.hProcess || WaitForSingleObject(info_.hProcess, milliseconds) != WAIT_OBJECT_0) return false;
  DWORD exitCode = 0;
  GetExitCodeProcess(info_.hProcess, &exitCode);
  if (code) *code = exitCode;
  return true;
}

// The first call drains and closes the pipe; later calls return the stored text.
std::string ChildProcess::Output() {
  if (!outputRead_) return output_;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(outputRead_, buffer, sizeof(buffer), &got, nullptr) && got) output_.append(buffer, got);
  CloseHandle(outputRead_);
  outputRead_ = nullptr;
  return output_;
}

}  // namespace vel::test
