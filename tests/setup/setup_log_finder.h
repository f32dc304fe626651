#pragma once
// Finding the trace log of one Setup.exe run in the user's temporary folder:
// it is named Setup, eight hexadecimal digits and .log; the run is recognised
// by a marker argument that its traced command line carries.
#include <windows.h>

#include <cwctype>
#include <string>

#include "tests/setup/setup_test_support.h"

namespace vel::test {

inline bool IsSetupLogName(const std::wstring& name) {
  if (name.size() != 17 || name.compare(0, 5, L"Setup") != 0 || name.compare(13, 4, L".log") != 0) return false;
  for (size_t i = 5; i < 13; ++i)
    if (!std::iswxdigit(name[i]) || std::iswlower(name[i])) return false;
  return true;
}

// A marker argument (NAME=VALUE, which the command line leaves alone) that no
// other run carries. The traced command line hides the values of assignments,
// so the name is unique as well as the value.
inline std::wstring UniqueMarker() {
  static unsigned counter = 0;
  const std::wstring id =
      std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount64()) + L"_" + std::to_wstring(++counter);
  return L"VELRUN_" + id + L"=" + id;
}

// What the traced command line shows of a marker: its name and the "=" (the
// value is written as *HIDDEN*).
inline std::wstring MarkerInLog(const std::wstring& marker) { return marker.substr(0, marker.find(L'=') + 1); }

// Path of the Setup log whose text contains the marker; empty when none does.
inline std::wstring FindSetupLog(const std::wstring& marker) {
  const std::wstring folder = TempFolder();
  const std::string needle = Utf8(MarkerInLog(marker));
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW((folder + L"Setup*.log").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return {};
  std::wstring found;
  do {
    if (!IsSetupLogName(data.cFileName)) continue;
    std::wstring path = folder + data.cFileName;
    if (ReadShared(path).find(needle) != std::string::npos) {
      found = path;
      break;
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return found;
}

}  // namespace vel::test
