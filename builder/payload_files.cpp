#include "builder/payload_files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "builder/pe_file_resources.h"
#include "builder/text_convert.h"

namespace vel::builder {
namespace {

std::vector<std::wstring> SplitSegments(const std::wstring& path) {
  std::vector<std::wstring> out;
  std::wstring current;
  for (wchar_t c : path) {
    if (c == L'/' || c == L'\\') {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

bool HasWildcard(const std::wstring& s) { return s.find_first_of(L"*?") != std::wstring::npos; }

// "*" any run of characters, "?" one character; case-insensitive as the file system is.
bool WildcardMatch(std::wstring_view pattern, std::wstring_view name) {
  size_t p = 0, n = 0, starP = std::wstring::npos, starN = 0;
  auto same = [](wchar_t a, wchar_t b) {
    return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
  };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || (pattern[p] != L'*' && same(pattern[p], name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::wstring::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

struct DirEntry {
  std::wstring name;
  bool folder;
  FileFacts facts;
};

FileFacts FactsOf(const WIN32_FIND_DATAW& data) {
  FileFacts f;
  f.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  f.creationTime = data.ftCreationTime;
  f.lastWriteTime = data.ftLastWriteTime;
  f.attributes = data.dwFileAttributes;
  return f;
}

std::vector<DirEntry> ListFolder(const std::wstring& folder) {
  std::vector<DirEntry> out;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    out.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, FactsOf(data)});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return out;
}

// Walks the segments from index on; relative is the path below the literal prefix.
void Walk(const std::wstring& folder, const std::wstring& relative, const std::vector<std::wstring>& segments,
          size_t index, std::map<std::wstring, PatternMatch>& found) {
  auto join = [](const std::wstring& a, const std::wstring& b) { return a.empty() ? b : a + L"\\" + b; };
  const std::wstring& segment = segments[index];
  bool last = index + 1 == segments.size();
  std::vector<DirEntry> entries = ListFolder(folder);
  if (segment == L"**") {
    if (last) {
      for (const DirEntry& e : entries) {
        if (e.folder) Walk(folder + L"\\" + e.name, join(relative, e.name), segments, index, found);
        else found[UpperInvariant(join(relative, e.name))] = {folder + L"\\" + e.name, join(relative, e.name), e.facts};
      }
      return;
    }
    Walk(folder, relative, segments, index + 1, found);  // no folder at all
    for (const DirEntry& e : entries)
      if (e.folder) Walk(folder + L"\\" + e.name, join(relative, e.name), segments, index, found);
    return;
  }
  for (const DirEntry& e : entries) {
    if (!WildcardMatch(segment, e.name)) continue;
    if (last && !e.folder) found[UpperInvariant(join(relative, e.name))] = {folder + L"\\" + e.name, join(relative, e.name), e.facts};
    if (!last && e.folder) Walk(folder + L"\\" + e.name, join(relative, e.name), segments, index + 1, found);
  }
}

bool IsAbsolute(const std::wstring& p) {
  return (p.size() >= 2 && p[1] == L':') || (p.size() >= 2 && (p[0] == L'\\' || p[0] == L'/') && (p[1] == L'\\' || p[1] == L'/'));
}

std::wstring AuthoredFrom(const std::wstring& pattern) {
  std::wstring s;
  for (const std::wstring& seg : SplitSegments(pattern)) s += (s.empty() ? L"" : L"\\") + seg;
  return s;
}

}  // namespace

std::wstring Located(const Project& project, SourcePos pos, const std::wstring& text) {
  return project.displayPath + L":" + std::to_wstring(pos.line) + L":" + std::to_wstring(pos.column) + L": " + text;
}

std::wstring ProjectPath(const Project& project, const std::wstring& relative) {
  std::wstring p = relative;
  std::replace(p.begin(), p.end(), L'/', L'\\');
  if (IsAbsolute(p)) return p;
  std::wstring dir = project.directory;
  if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
  return dir + p;
}

std::wstring JoinTarget(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  if (folder.back() == L'\\') return folder + name;
  return folder + L"\\" + name;
}

DWORD ExpandPattern(const Project& project, const std::wstring& pattern, SourcePos pos,
                    std::vector<PatternMatch>& matches, std::wstring& message) {
  matches.clear();
  std::vector<std::wstring> segments = SplitSegments(pattern);
  size_t firstWild = segments.size();
  for (size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].find(L"**") != std::wstring::npos && segments[i] != L"**") {
      message = Located(project, pos, L"'**' must be a whole path segment in '" + pattern + L"'");
      return ERROR_INVALID_DATA;
    }
    if (HasWildcard(segments[i])) {
      firstWild = i;
      break;
    }
  }
  if (firstWild == segments.size()) {
    std::wstring path = ProjectPath(project, pattern);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      DWORD error = GetLastError();
      message = Located(project, pos, L"payload file '" + pattern + L"' not found (error " + std::to_wstring(error) + L")");
      return error ? error : ERROR_FILE_NOT_FOUND;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      message = Located(project, pos, L"payload path '" + pattern + L"' is a folder; name its files with a pattern such as '" +
                                          pattern + L"/**'");
      return ERROR_DIRECTORY;
    }
    PatternMatch m{path, segments.empty() ? pattern : segments.back(), {}};
    if (DWORD error = ReadFileFacts(path, m.facts)) {
      message = Located(project, pos, L"cannot read payload file '" + pattern + L"' (error " + std::to_wstring(error) + L")");
      return error;
    }
    matches.push_back(std::move(m));
    return 0;
  }
  std::wstring prefix;
  for (size_t i = 0; i < firstWild; ++i) prefix += (i ? L"\\" : L"") + segments[i];
  bool rooted = !pattern.empty() && (pattern[0] == L'\\' || pattern[0] == L'/');
  std::wstring base = prefix.empty() ? project.directory : ProjectPath(project, (rooted ? L"\\" : L"") + prefix);
  while (base.size() > 3 && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
  std::map<std::wstring, PatternMatch> found;
  std::vector<std::wstring> rest(segments.begin() + static_cast<ptrdiff_t>(firstWild), segments.end());
  Walk(base, L"", rest, 0, found);
  if (found.empty()) {
    message = Located(project, pos, L"pattern '" + pattern + L"' matches no file");
    return ERROR_FILE_NOT_FOUND;
  }
  for (auto& [key, value] : found) matches.push_back(value);  // the map keeps them sorted by relative path
  return 0;
}

DWORD ReadFileFacts(const std::wstring& path, FileFacts& facts) {
  facts = FileFacts{};
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return GetLastError();
  facts.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  facts.creationTime = data.ftCreationTime;
  facts.lastWriteTime = data.ftLastWriteTime;
  facts.attributes = data.dwFileAttributes;
  return CompleteFileFacts(path, facts, nullptr, 0, nullptr);
}

DWORD CompleteFileFacts(const std::wstring& path, FileFacts& facts, std::vector<uint8_t>* content, uint64_t keepLimit,
                        bool* kept) {
  if (kept) *kept = false;
  facts.productVersion = facts.fileVersion = 0;
  // Asking the handle for its facts costs several server calls under Wine;
  // the folder listing has given them already.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  // Only a PE file ("MZ") can carry a version resource; reading the headers
  // of every file would cost another open each.
  char magic[2] = {};
  DWORD got = 0;
  DWORD error = 0;
  if (content && facts.size <= keepLimit) {
    content->resize(static_cast<size_t>(facts.size));
    if (!content->empty() && !ReadFile(file, content->data(), static_cast<DWORD>(content->size()), &got, nullptr))
      error = GetLastError();
    char extra;
    DWORD more = 0;
    if (!error && (got != content->size() || (ReadFile(file, &extra, 1, &more, nullptr) && more != 0)))
      error = ERROR_FILE_INVALID;  // the file changed while it was read
    if (!error && content->size() >= 2) std::memcpy(magic, content->data(), 2);
    if (!error && kept) *kept = true;
  } else if (facts.size >= 2 && !ReadFile(file, magic, 2, &got, nullptr)) {
    error = GetLastError();
  }
  CloseHandle(file);
  if (error) return error;
  if (magic[0] != 'M' || magic[1] != 'Z') return 0;
  // The version resource read from the file itself (from the bytes already
  // read when the file is kept); a malformed one counts as none.
  PeFileSource source;
  const bool inMemory = content && facts.size <= keepLimit;
  if (inMemory) source = PeMemorySource(content->data(), content->size());
  PeVersionInfo version;
  if ((inMemory || OpenPeFile(path, source) == 0) && ReadPeVersion(source, version) == 0 && version.hasFixed) {
    facts.productVersion = version.productVersion;
    facts.fileVersion = version.fileVersion;
  }
  return 0;
}

DWORD CollectPayload(const Project& project, std::vector<PayloadFile>& files, std::wstring& message) {
  files.clear();
  std::map<std::wstring, SourcePos> targets;  // upper-case target path -> where it was given
  uint64_t keptBytes = 0;
  for (size_t ci = 0; ci < project.components.size(); ++ci) {
    const ComponentSpec& component = project.components[ci];
    for (const FileSpec& entry : component.files) {
      std::vector<PatternMatch> matches;
      if (DWORD error = ExpandPattern(project, entry.source, entry.pos, matches, message)) return error;
      bool single = !HasWildcard(entry.source);
      for (PatternMatch& match : matches) {
        const std::wstring& full = match.path;
        const std::wstring& relative = match.relative;
        PayloadFile file;
        file.sourcePath = full;
        file.component = ci;
        file.entry = &entry;
        size_t slash = relative.find_last_of(L'\\');
        std::wstring subFolder = slash == std::wstring::npos ? L"" : relative.substr(0, slash);
        file.targetName = single && !entry.targetName.empty() ? entry.targetName
                                                             : (slash == std::wstring::npos ? relative : relative.substr(slash + 1));
        file.targetFolder = subFolder.empty() ? entry.targetFolder : JoinTarget(entry.targetFolder, subFolder);
        if (single) {
          file.authoredName = AuthoredFrom(entry.source);
        } else {
          std::wstring prefix;
          std::vector<std::wstring> segments = SplitSegments(entry.source);
          for (const std::wstring& s : segments) {
            if (HasWildcard(s)) break;
            prefix += (prefix.empty() ? L"" : L"\\") + s;
          }
          file.authoredName = prefix.empty() ? relative : prefix + L"\\" + relative;
        }
        std::wstring key = UpperInvariant(JoinTarget(file.targetFolder, file.targetName));
        auto [it, fresh] = targets.emplace(key, entry.pos);
        if (!fresh) {
          message = Located(project, entry.pos,
                            L"'" + file.authoredName + L"' would be installed as '" + JoinTarget(file.targetFolder, file.targetName) +
                                L"', which line " + std::to_wstring(it->second.line) + L" already installs");
          return ERROR_ALREADY_EXISTS;
        }
        uint64_t limit = keptBytes < kKeptBudget ? kKeptFileLimit : 0;
        file.facts = match.facts;
        if (DWORD error = CompleteFileFacts(full, file.facts, &file.content, limit, &file.contentKept)) {
          message = Located(project, entry.pos,
                            error == ERROR_FILE_INVALID
                                ? L"payload file '" + file.authoredName + L"' changed size while it was read"
                                : L"cannot read payload file '" + file.authoredName + L"' (error " + std::to_wstring(error) + L")");
          return error;
        }
        if (file.contentKept) keptBytes += file.content.size();
        files.push_back(std::move(file));
      }
    }
  }
  return 0;
}

}  // namespace vel::builder
