#pragma once
// What the setup tests share: a fresh SetupState with its own trace log, and
// reading trace logs back.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime_context.h"
#include "runtime/trace_log.h"
#include "setup/setup_state.h"

namespace vel::test {

inline std::wstring TempFolder() {
  wchar_t temp[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp, n);
}

inline std::string Utf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The whole file, also while another handle writes it.
inline std::string ReadShared(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The fields of the first trace line with this code after its header
// ("code|VLS:Xnnnn|language-time"), joined by "|"; "<none>" when absent.
inline std::string TraceFields(const std::string& log, const char* code) {
  for (const std::string& line : SplitLines(log)) {
    if (line.compare(0, 8, code) != 0) continue;
    size_t at = line.find('|');
    for (int i = 0; i < 2 && at != std::string::npos; ++i) at = line.find('|', at + 1);
    return at == std::string::npos ? std::string() : line.substr(at + 1);
  }
  return "<none>";
}

// A fresh setup state whose trace log is a file of this test alone.
class SetupStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RuntimeInit(), 0);
    static unsigned counter = 0;
    logPath_ = TempFolder() + L"vel_setup_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(++counter) + L".log";
    DeleteFileW(logPath_.c_str());
    ASSERT_EQ(LogMove(logPath_.c_str()), 0u);
    ASSERT_TRUE(InitSetupState());
  }
  void TearDown() override {
    FreeSetupState();
    LogClose();
    SetTraceLanguage(0);
    RuntimeShutdown();
    DeleteFileW(logPath_.c_str());
  }
  std::string Log() const { return ReadShared(logPath_); }

  std::wstring logPath_;
};

}  // namespace vel::test
