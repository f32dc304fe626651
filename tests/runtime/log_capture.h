/*
 * Redirects the log for the lifetime of one LogCapture, whose file name joins the tag and the
 * process id. Text reads that file from disk on each call, and Lines filters the result by code.
 * The free functions convert UTF-16 to UTF-8 and build per-process names in the temp folder.
 */
#pragma once
// Test helper: sends the trace log to a private file and reads its lines back.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/trace_log.h"

namespace vel::testing {

class LogCapture {
 public:
  explicit LogCapture(const wchar_t* tag) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"vel_" + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L".log";
    // A file left by an earlier process with the same id would otherwise mix its lines into this
    // capture.
    DeleteFileW(path_.c_str());
    LogMove(path_.c_str());
  }
  ~LogCapture() {
    // The log must let go of the file first, since an open file can refuse deletion.
    LogClose();
    DeleteFileW(path_.c_str());
  }
  // A copy would close the log and delete the file while the other object still uses them.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The whole log so far (UTF-8).
  std::string Text() const {
    std::ifstream in(path_.c_str(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The argument part (after the header fields) of every line with the code,
  // e.g. Lines(0x70009) for "00070009|VLS:D000A|0409-...|args".
  std::vector<std::string> Lines(uint32_t code) const {
    char prefix[16];
    snprintf(prefix, sizeof(prefix), "%08X|", code);
    std::vector<std::string> out;
    std::istringstream in(Text());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind(prefix, 0) != 0) continue;
      size_t at = line.find('|');
      // Starting from the bar after the code, two more steps reach the third bar; a line with
      // fewer bars yields an empty string.
      for (int field = 0; field < 2 && at != std::string::npos; ++field) at = line.find('|', at + 1);
      out.push_back(at == std::string::npos ? std::string() : line.substr(at + 1));
    }
    return out;
  }

 private:
  std::wstring path_;
};

inline std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  // With an explicit length the count excludes a terminator, so n is exactly the size of the
  // string.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

inline std::wstring TempPath(const std::wstring& name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + name + L"_" + std::to_wstring(GetCurrentProcessId());
}

}  // namespace vel::testing
