#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "builder/file_facts.h"
#include "builder/utf8_text.h"
#include "runtime/posix_io.h"

namespace vel::builder {
namespace {

// A POSIX file system keeps no Windows attributes: a folder is a folder and
// every file is "normal" (the project is where attributes would come from).
FileFacts FactsOf(const struct stat& s) {
  FileFacts f;
  const bool folder = S_ISDIR(s.st_mode);
  f.size = folder ? 0 : static_cast<uint64_t>(s.st_size);
  f.lastWriteTime = FileTimeFromUnix(s.st_mtim.tv_sec, static_cast<uint32_t>(s.st_mtim.tv_nsec));
  // No creation time is kept portably; the build settles it to the last-write time anyway.
  f.creationTime = f.lastWriteTime;
  f.attributes = folder ? kFileAttributeDirectory : kFileAttributeNormal;
  return f;
}

struct FolderCloser {
  DIR* dir;
  ~FolderCloser() {
    if (dir) closedir(dir);
  }
};

}  // namespace

Status ListFolder(const std::wstring& folder, std::vector<ListedEntry>& out, std::wstring& badName) {
  out.clear();
  badName.clear();
  const std::string bytes = NativePath(folder);
  FolderCloser open{opendir(bytes.c_str())};
  if (!open.dir) return 0;
  const int at = dirfd(open.dir);
  while (const dirent* e = readdir(open.dir)) {
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    struct stat s{};
    // Links are followed as the Windows listing shows their targets; one that
    // leads nowhere is no file.
    if (fstatat(at, e->d_name, &s, 0) != 0) continue;
    ListedEntry entry;
    if (!DecodeUtf8(name, entry.name)) {
      for (char c : name) badName += static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c) : L'?';
      return status::kNoUnicodeTranslation;
    }
    if (!S_ISDIR(s.st_mode) && !S_ISREG(s.st_mode)) continue;
    entry.folder = S_ISDIR(s.st_mode);
    entry.facts = FactsOf(s);
    out.push_back(std::move(entry));
  }
  return 0;
}

Status ReadPathFacts(const std::wstring& path, FileFacts& facts) {
  facts = FileFacts{};
  const std::string bytes = NativePath(path);
  struct stat s{};
  if (stat(bytes.c_str(), &s) != 0) return StatusFromErrno(errno);
  facts = FactsOf(s);
  return 0;
}

}  // namespace vel::builder
