// e2e_snapshot: the machine-state snapshots of the end-to-end tests, run
// under Wine inside the test's own prefix.
//
//   e2e_snapshot files ROOT OUT CACHE VOLATILE [SEED]
//     Every folder and file below ROOT (reparse points are listed, never
//     entered), one line each, sorted: "file:PATH\" for a folder and
//     "file:PATH" for a file, a tab, then "size=N attributes=LETTERS
//     sha256=HEX" (folders only the attributes). Entries matching a "file:"
//     pattern of the VOLATILE list are left out (a folder's contents too). CACHE keeps the hashes:
//     a file whose size, write time, change time and file index are those
//     the cache holds is not read again (the change time moves with every
//     write, so a stale entry cannot match). With SEED (the cache of the
//     prefix this one was copied from), a file of the same path, size and
//     write time takes the seed's hash: right after the copy the contents
//     are the same.
//   e2e_snapshot registry OUT VOLATILE EXPORT.reg...
//     The keys and values of "reg export" files, one line each, sorted:
//     "reg:KEY\" for a key, "reg:KEY\"NAME"" (or "reg:KEY\@") for a value,
//     a tab and the data as exported (continuation lines joined). Entries
//     matching a "reg:" pattern of the VOLATILE list are left out.
//   e2e_snapshot diff BEFORE AFTER ALLOWED REPORT
//     Compares two snapshot files (files or registry, same kind). Each
//     difference is written to REPORT as "allowed" or "unexpected", a tab,
//     "added", "removed" or "changed", a tab, the entry and a tab with its
//     details; a difference is allowed when its entry matches a pattern of
//     the ALLOWED list. Exit code 0 when nothing unexpected differs, 1
//     otherwise, 2 when a file cannot be read or written.
//
// Pattern lists: one pattern per line, "#" starts a comment line; "*"
// matches any run of characters (backslashes too), "?" one character;
// ASCII case is ignored.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vel {
namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

struct FindCloser {
  void operator()(HANDLE h) const {
    if (h && h != INVALID_HANDLE_VALUE) FindClose(h);
  }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

FileHandle OpenForReading(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return FileHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

bool ReadWhole(const std::wstring& path, std::string& bytes) {
  FileHandle file = OpenForReading(path);
  if (!file) return false;
  bytes.clear();
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got) bytes.append(buffer, got);
  return true;
}

bool WriteWhole(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FileHandle file(h);
  DWORD put = 0;
  return bytes.empty() || (WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
                           put == bytes.size());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

// ---- Patterns ------------------------------------------------------------

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "*" any run, "?" one character, ASCII case ignored; iterative with one
// backtrack point, so long names cost no recursion.
bool GlobMatch(const std::string& pattern, const std::string& text) {
  size_t p = 0, t = 0, starP = std::string::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(text[t]))) {
      ++p;
      ++t;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool ReadPatterns(const std::wstring& path, std::vector<std::string>& patterns) {
  std::string text;
  if (!ReadWhole(path, text)) return false;
  for (std::string& line : Lines(text)) {
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    size_t last = line.find_last_not_of(" \t");
    patterns.push_back(line.substr(first, last - first + 1));
  }
  return true;
}

bool MatchesAny(const std::vector<std::string>& patterns, const std::string& entry) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return GlobMatch(p, entry); });
}

// ---- Files ---------------------------------------------------------------

std::string AttributeLetters(DWORD attributes) {
  static const std::pair<DWORD, char> kLetters[] = {
      {FILE_ATTRIBUTE_READONLY, 'R'},   {FILE_ATTRIBUTE_HIDDEN, 'H'},        {FILE_ATTRIBUTE_SYSTEM, 'S'},
      {FILE_ATTRIBUTE_DIRECTORY, 'D'},  {FILE_ATTRIBUTE_ARCHIVE, 'A'},       {FILE_ATTRIBUTE_NORMAL, 'N'},
      {FILE_ATTRIBUTE_TEMPORARY, 'T'},  {FILE_ATTRIBUTE_SPARSE_FILE, 'P'},   {FILE_ATTRIBUTE_REPARSE_POINT, 'L'},
      {FILE_ATTRIBUTE_COMPRESSED, 'C'}, {FILE_ATTRIBUTE_OFFLINE, 'O'},       {FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, 'I'},
      {FILE_ATTRIBUTE_ENCRYPTED, 'E'},
  };
  std::string out;
  DWORD rest = attributes;
  for (const auto& [bit, letter] : kLetters) {
    if (attributes & bit) out += letter;
    rest &= ~bit;
  }
  if (rest) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "+0x%lX", static_cast<unsigned long>(rest));
    out += hex;
  }
  return out.empty() ? "-" : out;
}

struct CacheEntry {
  uint64_t size = 0;
  uint64_t writeTime = 0;
  uint64_t changeTime = 0;
  uint64_t index = 0;
  std::string hash;
};
using HashCache = std::map<std::string, CacheEntry>;

// Lines "PATH\tSIZE\tWRITE\tCHANGE\tINDEX\tHASH"; a missing file is an empty cache.
HashCache ReadCache(const std::wstring& path) {
  HashCache cache;
  std::string text;
  if (!ReadWhole(path, text)) return cache;
  for (const std::string& line : Lines(text)) {
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (f.size() != 6) continue;
    CacheEntry e;
    e.size = std::strtoull(f[1].c_str(), nullptr, 10);
    e.writeTime = std::strtoull(f[2].c_str(), nullptr, 10);
    e.changeTime = std::strtoull(f[3].c_str(), nullptr, 10);
    e.index = std::strtoull(f[4].c_str(), nullptr, 10);
    e.hash = f[5];
    cache[f[0]] = std::move(e);
  }
  return cache;
}

std::string CacheText(const HashCache& cache) {
  std::string out;
  for (const auto& [path, e] : cache) {
    out += path + "\t" + std::to_string(e.size) + "\t" + std::to_string(e.writeTime) + "\t" +
           std::to_string(e.changeTime) + "\t" + std::to_string(e.index) + "\t" + e.hash + "\n";
  }
  return out;
}

struct AlgorithmCloser {
  void operator()(BCRYPT_ALG_HANDLE h) const {
    if (h) BCryptCloseAlgorithmProvider(h, 0);
  }
};
struct HashCloser {
  void operator()(BCRYPT_HASH_HANDLE h) const {
    if (h) BCryptDestroyHash(h);
  }
};

class Hasher {
 public:
  bool Open() {
    BCRYPT_ALG_HANDLE raw = nullptr;
    if (BCryptOpenAlgorithmProvider(&raw, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return false;
    algorithm_.reset(raw);
    return true;
  }

  // The hex SHA-256 of the open file's contents; "unreadable" when reading fails.
  std::string Hash(HANDLE file) {
    BCRYPT_HASH_HANDLE raw = nullptr;
    if (BCryptCreateHash(algorithm_.get(), &raw, nullptr, 0, nullptr, 0, 0) != 0) return "unreadable";
    std::unique_ptr<void, HashCloser> hash(raw);
    std::vector<UCHAR> buffer(1 << 20);
    DWORD got = 0;
    for (;;) {
      if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return "unreadable";
      if (got == 0) break;
      if (BCryptHashData(hash.get(), buffer.data(), got, 0) != 0) return "unreadable";
    }
    UCHAR digest[32];
    if (BCryptFinishHash(hash.get(), digest, sizeof(digest), 0) != 0) return "unreadable";
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (UCHAR b : digest) {
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
    return out;
  }

 private:
  std::unique_ptr<void, AlgorithmCloser> algorithm_;
};

uint64_t Join64(DWORD high, DWORD low) { return static_cast<uint64_t>(high) << 32 | low; }

class TreeWalk {
 public:
  TreeWalk(Hasher& hasher, const std::vector<std::string>& volatilePatterns, const HashCache& cache,
           const HashCache& seed, HashCache& next)
      : hasher_(hasher), volatile_(volatilePatterns), cache_(cache), seed_(seed), next_(next) {}

  void Walk(const std::wstring& folder) {
    WIN32_FIND_DATAW data{};
    FindHandle find(FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH));
    if (find.get() == INVALID_HANDLE_VALUE || !find) return;
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + name;
      const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const std::string entry = "file:" + Utf8(path) + (isFolder ? "\\" : "");
      if (MatchesAny(volatile_, entry)) continue;
      if (isFolder) {
        lines.push_back(entry + "\tattributes=" + AttributeLetters(data.dwFileAttributes));
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) Walk(path + L"\\");
      } else {
        uint64_t size = Join64(data.nFileSizeHigh, data.nFileSizeLow);
        lines.push_back(entry + "\tsize=" + std::to_string(size) + " attributes=" +
                        AttributeLetters(data.dwFileAttributes) + " sha256=" + HashOf(path, size));
      }
    } while (FindNextFileW(find.get(), &data));
  }

  std::vector<std::string> lines;

 private:
  std::string HashOf(const std::wstring& path, uint64_t size) {
    FileHandle file = OpenForReading(path);
    if (!file) return "unreadable";
    FILE_BASIC_INFO basic{};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof(basic)) ||
        !GetFileInformationByHandle(file.get(), &info))
      return "unreadable";
    CacheEntry e;
    e.size = size;
    e.writeTime = static_cast<uint64_t>(basic.LastWriteTime.QuadPart);
    e.changeTime = static_cast<uint64_t>(basic.ChangeTime.QuadPart);
    e.index = Join64(info.nFileIndexHigh, info.nFileIndexLow);
    const std::string key = Utf8(path);
    auto cached = cache_.find(key);
    auto seeded = seed_.find(key);
    if (cached != cache_.end() && cached->second.size == e.size && cached->second.writeTime == e.writeTime &&
        cached->second.changeTime == e.changeTime && cached->second.index == e.index) {
      e.hash = cached->second.hash;
    } else if (seeded != seed_.end() && seeded->second.size == e.size && seeded->second.writeTime == e.writeTime) {
      e.hash = seeded->second.hash;
    } else {
      e.hash = hasher_.Hash(file.get());
    }
    next_[key] = e;
    return e.hash;
  }

  Hasher& hasher_;
  const std::vector<std::string>& volatile_;
  const HashCache& cache_;
  const HashCache& seed_;
  HashCache& next_;
};

std::string JoinSorted(std::vector<std::string>& lines) {
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

int Files(const std::wstring& root, const std::wstring& out, const std::wstring& cachePath,
          const std::wstring& volatileList, const std::wstring& seedPath) {
  std::vector<std::string> patterns;
  if (!ReadPatterns(volatileList, patterns)) {
    std::fprintf(stderr, "e2e_snapshot: cannot read %s\n", Utf8(volatileList).c_str());
    return 2;
  }
  Hasher hasher;
  if (!hasher.Open()) {
    std::fprintf(stderr, "e2e_snapshot: no SHA-256 provider\n");
    return 2;
  }
  HashCache cache = ReadCache(cachePath);
  HashCache seed = seedPath.empty() ? HashCache{} : ReadCache(seedPath);
  HashCache next;
  std::wstring folder = root;
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  TreeWalk walk(hasher, patterns, cache, seed, next);
  walk.Walk(folder);
  if (walk.lines.empty()) {
    std::fprintf(stderr, "e2e_snapshot: nothing found below %s\n", Utf8(folder).c_str());
    return 2;
  }
  if (!WriteWhole(out, JoinSorted(walk.lines)) || !WriteWhole(cachePath, CacheText(next))) {
    std::fprintf(stderr, "e2e_snapshot: cannot write %s or %s\n", Utf8(out).c_str(), Utf8(cachePath).c_str());
    return 2;
  }
  return 0;
}

// ---- Registry ------------------------------------------------------------

// The text of a "reg export" file: UTF-16 with a byte order mark (as Wine
// writes it) or UTF-8.
std::string ExportText(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::wstring wide((bytes.size() - 2) / 2, L'\0');
    std::memcpy(wide.data(), bytes.data() + 2, wide.size() * 2);
    return Utf8(wide);
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
  return bytes;
}

// The end of a quoted value name that starts at begin (the opening quote):
// the index just after the closing quote, npos when there is none.
size_t QuotedEnd(const std::string& line, size_t begin) {
  for (size_t i = begin + 1; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      return i + 1;
    }
  }
  return std::string::npos;
}

bool ParseExport(const std::string& text, const std::vector<std::string>& volatilePatterns,
                 std::vector<std::string>& lines) {
  std::vector<std::string> raw = Lines(text);
  std::string key;
  for (size_t i = 0; i < raw.size(); ++i) {
    std::string line = raw[i];
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return false;
      key = line.substr(1, line.size() - 2);
      std::string entry = "reg:" + key + "\\";
      if (!MatchesAny(volatilePatterns, entry)) lines.push_back(entry + "\t");
      continue;
    }
    if (line[0] != '"' && line[0] != '@') continue;  // the header line
    // Hexadecimal data goes on over lines that end in a backslash.
    while (line.back() == '\\' && i + 1 < raw.size()) {
      line.pop_back();
      std::string next = raw[++i];
      size_t first = next.find_first_not_of(" \t");
      line += first == std::string::npos ? std::string() : next.substr(first);
    }
    size_t nameEnd = line[0] == '@' ? 1 : QuotedEnd(line, 0);
    if (key.empty() || nameEnd == std::string::npos || nameEnd >= line.size() || line[nameEnd] != '=') return false;
    std::string entry = "reg:" + key + "\\" + line.substr(0, nameEnd);
    if (!MatchesAny(volatilePatterns, entry)) lines.push_back(entry + "\t" + line.substr(nameEnd + 1));
  }
  return true;
}

int Registry(const std::wstring& out, const std::wstring& volatileList, const std::vector<std::wstring>& exports) {
  std::vector<std::string> patterns;
  if (!ReadPatterns(volatileList, patterns)) {
    std::fprintf(stderr, "e2e_snapshot: cannot read %s\n", Utf8(volatileList).c_str());
    return 2;
  }
  std::vector<std::string> lines;
  for (const std::wstring& path : exports) {
    std::string bytes;
    if (!ReadWhole(path, bytes) || !ParseExport(ExportText(bytes), patterns, lines)) {
      std::fprintf(stderr, "e2e_snapshot: %s is no registry export\n", Utf8(path).c_str());
      return 2;
    }
  }
  if (!WriteWhole(out, JoinSorted(lines))) {
    std::fprintf(stderr, "e2e_snapshot: cannot write %s\n", Utf8(out).c_str());
    return 2;
  }
  return 0;
}

// ---- Diff ----------------------------------------------------------------

bool ReadSnapshot(const std::wstring& path, std::map<std::string, std::string>& entries) {
  std::string text;
  if (!ReadWhole(path, text)) return false;
  for (const std::string& line : Lines(text)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    entries[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return true;
}

int Diff(const std::wstring& beforePath, const std::wstring& afterPath, const std::wstring& allowedPath,
         const std::wstring& reportPath) {
  std::map<std::string, std::string> before, after;
  std::vector<std::string> allowed;
  if (!ReadSnapshot(beforePath, before) || !ReadSnapshot(afterPath, after) || !ReadPatterns(allowedPath, allowed)) {
    std::fprintf(stderr, "e2e_snapshot: cannot read the snapshots or the allowed list\n");
    return 2;
  }
  std::string report;
  size_t unexpected = 0;
  auto note = [&](const char* kind, const std::string& entry, const std::string& details) {
    bool ok = MatchesAny(allowed, entry);
    if (!ok) ++unexpected;
    report += std::string(ok ? "allowed" : "unexpected") + "\t" + kind + "\t" + entry + "\t" + details + "\n";
  };
  auto b = before.begin();
  auto a = after.begin();
  while (b != before.end() || a != after.end()) {
    if (a == after.end() || (b != before.end() && b->first < a->first)) {
      note("removed", b->first, b->second);
      ++b;
    } else if (b == before.end() || a->first < b->first) {
      note("added", a->first, a->second);
      ++a;
    } else {
      if (a->second != b->second) note("changed", a->first, b->second + "  ->  " + a->second);
      ++a;
      ++b;
    }
  }
  if (!WriteWhole(reportPath, report)) {
    std::fprintf(stderr, "e2e_snapshot: cannot write %s\n", Utf8(reportPath).c_str());
    return 2;
  }
  return unexpected == 0 ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: e2e_snapshot files ROOT OUT CACHE VOLATILE [SEED]\n"
               "       e2e_snapshot registry OUT VOLATILE EXPORT.reg...\n"
               "       e2e_snapshot diff BEFORE AFTER ALLOWED REPORT\n");
  return 2;
}

}  // namespace
}  // namespace vel

int wmain(int argc, wchar_t** argv) {
  using namespace vel;
  if (argc < 2) return Usage();
  std::wstring command = argv[1];
  if (command == L"files" && (argc == 6 || argc == 7))
    return Files(argv[2], argv[3], argv[4], argv[5], argc == 7 ? argv[6] : L"");
  if (command == L"registry" && argc >= 5) return Registry(argv[2], argv[3], std::vector<std::wstring>(argv + 4, argv + argc));
  if (command == L"diff" && argc == 6) return Diff(argv[2], argv[3], argv[4], argv[5]);
  return Usage();
}
