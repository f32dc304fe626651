#pragma once
// The payload of a project: file patterns expanded into files with the facts
// that the database and the archive entry headers carry.
#include <cstdint>
#include <string>
#include <vector>

#include "builder/file_facts.h"
#include "builder/project_model.h"
#include "runtime/status.h"

namespace vel::builder {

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

// The files a path or pattern names, sorted by their relative path (see
// PayloadOrderKey). Patterns: "*" and "?" (one UTF-16 unit) inside one path
// segment, matched without regard to case; "**" as a whole segment for any
// number of folders. Two files whose relative paths differ only in case (a
// case-sensitive file system) are refused: one target cannot take both. What follows the last segment without wildcards keeps its folder
// structure below the target folder. message: "FILE:LINE:COLUMN: ..." on failure.
struct PatternMatch {
  std::wstring path;      // full path
  std::wstring relative;  // below the pattern's last folder without wildcards
  FileFacts facts;        // size, times and attributes as the folder listing gave them
};
Status ExpandPattern(const Project& project, const std::wstring& pattern, SourcePos pos,
                    std::vector<PatternMatch>& matches, std::wstring& message);

// Every file of every component, with its facts; two files with the same
// target are refused.
Status CollectPayload(const Project& project, std::vector<PayloadFile>& files, std::wstring& message);

// Facts of one file (size, times and attributes of the open file, and its fixed
// version information). With content, a file of at most keepLimit bytes is
// read whole into it (*kept tells); a file that does not hold the size it has
// gives kFileInvalid.
Status ReadFileFacts(const std::wstring& path, FileFacts& facts);
// The same for a file whose size, times and attributes are in facts already:
// adds the versions and, with content, keeps the bytes of a file of at most
// keepLimit bytes.
Status CompleteFileFacts(const std::wstring& path, FileFacts& facts, std::vector<uint8_t>* content, uint64_t keepLimit,
                        bool* kept);

// The key that orders expanded files: the relative path upper-cased, as
// UTF-16 units compared one by one, so that both builders list a folder's
// files in the same order whatever the system's collation.
std::u16string PayloadOrderKey(const std::wstring& relative);

// Whether a builder path is absolute: "C:\..." and "\\server\..." everywhere,
// and on POSIX also a path starting with one separator ("/home/...").
#ifdef _WIN32
inline constexpr bool kPosixPaths = false;
#else
inline constexpr bool kPosixPaths = true;
#endif
bool IsAbsolutePath(const std::wstring& path, bool posix = kPosixPaths);

// A full path for a path relative to the project's folder (absolute paths
// stay: "C:\...", "\\server\..." and, on POSIX, "/...").
std::wstring ProjectPath(const Project& project, const std::wstring& relative);

std::wstring Located(const Project& project, SourcePos pos, const std::wstring& text);

}  // namespace vel::builder
