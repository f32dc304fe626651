#pragma once
// A fresh folder in the Wine user's temporary folder for one test, removed with
// everything in it afterwards.
#include <windows.h>

#include <string>

#include "runtime/folder_ops.h"

namespace vel {

class ScratchFolder {
 public:
  explicit ScratchFolder(const wchar_t* tag) {
    static unsigned counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"vel_" + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(++counter);
    RemoveFolder(path_, kRemoveFolderFiles | kRemoveFolderSubfolders);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~ScratchFolder() { RemoveFolder(path_, kRemoveFolderFiles | kRemoveFolderSubfolders); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

  // Writes bytes to a file under the folder and returns its path.
  std::wstring Write(const std::wstring& name, const std::string& bytes) const {
    std::wstring file = *this / name;
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (h != INVALID_HANDLE_VALUE) {
      WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      CloseHandle(h);
    }
    return file;
  }

 private:
  std::wstring path_;
};

}  // namespace vel
