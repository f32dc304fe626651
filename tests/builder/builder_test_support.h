/*
 * Gives a test a directory that belongs to it alone and disappears with the object, and turns file
 * contents into strings that can be compared directly. Paths are built by appending to a root that
 * ends with a backslash, so relative names must not begin with one. File errors are not reported
 * here: they show up as empty results in the test that uses them.
 */
#pragma once
// Shared pieces of the builder tests: a scratch folder in the Wine user's
// temporary folder, files written into it, and reading files back.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "builder/text_convert.h"

namespace vel::builder::testing {

// The object owns the directory tree and deletes it in its destructor, so copying is forbidden: a
// second owner would delete the folder under the first.
class ScratchFolder {
 public:
  ScratchFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static unsigned counter = 0;
    // The process id separates test programs running at once, the counter the folders of one
    // program. A name that is already taken, such as a leftover, makes the creation fail and the
    // next number is tried.
    for (;;) {
      path_ = std::wstring(temp) + L"velbuild-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++counter) + L"\\";
      if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    }
  }
  ~ScratchFolder() { RemoveTree(path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& relative) const { return path_ + relative; }

  // Writes the file, creating its folders.
  void Write(const std::wstring& relative, const std::string& bytes) const {
    std::wstring full = path_ + relative;
    // For "p\sub\c.txt" this creates "p" and then "p\sub". Creation fails for a folder that
    // exists, which is fine and ignored.
    for (size_t i = path_.size(); i < full.size(); ++i)
      if (full[i] == L'\\') CreateDirectoryW(full.substr(0, i).c_str(), nullptr);
    // CREATE_ALWAYS empties an existing file, so a shorter rewrite leaves no old tail.
    HANDLE h = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD put = 0;
    if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
  }

  // Names in the folder (not recursive), "." and ".." left out.
  std::vector<std::wstring> List(const std::wstring& relative = L"") const {
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW data;
    // A folder has to be given with its trailing backslash: "out\" searches "out\*", while "out"
    // would match names that begin with it.
    HANDLE find = FindFirstFileW((path_ + relative + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return out;
    do {
      std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") out.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return out;
  }

 private:
  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = data.cFileName;
        // Following ".." would climb out of the scratch folder. In a do-while loop, continue still
        // evaluates the condition and so moves on to the next entry.
        if (name == L"." || name == L"..") continue;
        std::wstring full = folder + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(full + L"\\");
        } else {
          // DeleteFileW refuses read-only files.
          SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(full.c_str());
        }
      } while (FindNextFileW(find, &data));
      // The search handle must be closed before the folder is removed, as it keeps the folder in
      // use.
      FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
  }

  std::wstring path_;
};

inline std::string ReadAll(const std::wstring& path) {
  std::string out;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // A missing file and an empty one both read as an empty string.
  if (h == INVALID_HANDLE_VALUE) return out;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got) out.append(buffer, got);
  CloseHandle(h);
  return out;
}

// Bytes that do not compress away: a multiplicative sequence.
inline std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    // The same seed gives the same bytes. The top byte is used because the low bits of such a
    // sequence repeat quickly.
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 24);
  }
  return s;
}

// This test program stands in for the runtime executable: any PE that can carry an archive.
inline std::wstring SelfPath() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return self;
}

}  // namespace vel::builder::testing
