#pragma once
// The payload of a project: file patterns expanded into files with the facts
// that the database and the archive entry headers carry.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "builder/project_model.h"

namespace vel::builder {

// What a file on disk is, as recorded when the project is scanned.
struct FileFacts {
  uint64_t size = 0;
  FILETIME creationTime{};
  FILETIME lastWriteTime{};
  uint32_t attributes = 0;
  uint64_t productVersion = 0;  // dwProductVersionMS in the high half; 0 without a version resource
  uint64_t fileVersion = 0;
};

struct PayloadFile {
  std::wstring sourcePath;    // full path
  std::wstring authoredName;  // the source relative to the project folder, "\" separated
  std::wstring targetFolder;  // folder text, for example "<INSTALLDIR>\bin\tools"
  std::wstring targetName;
  size_t component = 0;  // index into Project::components
  const FileSpec* entry = nullptr;
  FileFacts facts;
  // The bytes of a small file, read when it was scanned, so that it is opened
  // only once (each opening costs a server round trip under Wine).
  bool contentKept = false;
  std::vector<uint8_t> content;
};

// Files up to this size are kept in memory from the scan, up to kKeptBudget in all.
inline constexpr uint64_t kKeptFileLimit = 64 * 1024;
inline constexpr uint64_t kKeptBudget = 256ull << 20;

// Folder text and name joined with one backslash.
std::wstring JoinTarget(const std::wstring& folder, const std::wstring& name);

// The files a path or pattern names, sorted by their relative path. Patterns:
// "*" and "?" inside one path segment, "**" as a whole segment for any number of
// folders. What follows the last segment without wildcards keeps its folder
// structure below the target folder. message: "FILE:LINE:COLUMN: ..." on failure.
struct PatternMatch {
  std::wstring path;      // full path
  std::wstring relative;  // below the pattern's last folder without wildcards
  FileFacts facts;        // size, times and attributes as the folder listing gave them
};
DWORD ExpandPattern(const Project& project, const std::wstring& pattern, SourcePos pos,
                    std::vector<PatternMatch>& matches, std::wstring& message);

// Every file of every component, with its facts; two files with the same
// target are refused.
DWORD CollectPayload(const Project& project, std::vector<PayloadFile>& files, std::wstring& message);

// Facts of one file (size, times and attributes of the open file, and its fixed
// version information). With content, a file of at most keepLimit bytes is
// read whole into it (*kept tells); a file that does not hold the size it has
// gives ERROR_FILE_INVALID.
DWORD ReadFileFacts(const std::wstring& path, FileFacts& facts);
// The same for a file whose size, times and attributes are in facts already:
// adds the versions and, with content, keeps the bytes of a file of at most
// keepLimit bytes.
DWORD CompleteFileFacts(const std::wstring& path, FileFacts& facts, std::vector<uint8_t>* content, uint64_t keepLimit,
                        bool* kept);

// A full path for a path relative to the project's folder (absolute paths stay).
std::wstring ProjectPath(const Project& project, const std::wstring& relative);

std::wstring Located(const Project& project, SourcePos pos, const std::wstring& text);

}  // namespace vel::builder
